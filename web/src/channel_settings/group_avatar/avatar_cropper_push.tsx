// The group avatar's cropper page and the upload behind its finish button: through the native
// multipart command in the program, else a plain form post.

import { RUZoz } from "../../core/ruzoz";
import type { Channel } from "../../im/model/channel";
import { consoleLogger } from "../../lib/log";
import { hasNativeBridge, invoke } from "../../native";
import { tokenForURL } from "../../services/token_scope";
import { errorMessage, showToast } from "../../ui/toast";
import type { RouteContext } from "../route/route_page_model";
import { cropFinisher } from "./crop_finish";
import { uploadGroupAvatar, type AvatarUploadEnv } from "./group_avatar_upload";
import { VnAvatarEditor, type VnAvatarEditorHandle } from "./VnAvatarEditor";

const log = consoleLogger("【ChannelAvatar】");

function restBase(): string {
  const base = RUZoz.apiClient.baseURL();
  return base.endsWith("/") ? base : base + "/";
}

/** Through the native multipart command in the program, else a plain form post. */
export function defaultAvatarUploadEnv(): AvatarUploadEnv {
  return {
    apiBase: restBase,
    token: () => RUZoz.loginInfo.token ?? "",
    uploadMultipart: async (args) => {
      const token = tokenForURL(args.url, args.token) ?? "";
      if (hasNativeBridge()) {
        return invoke<{ status: number; body: unknown }>("upload_file_multipart", {
          ...args,
          token,
        });
      }
      const bytes = Uint8Array.from(atob(args.fileBase64), (c) => c.charCodeAt(0));
      const form = new FormData();
      form.append("file", new Blob([bytes], { type: args.contentType }), args.fileName);
      const response = await fetch(args.url, {
        method: "POST",
        body: form,
        headers: token ? { token } : {},
      });
      const text = await response.text();
      let body: unknown;
      try {
        body = JSON.parse(text);
      } catch {
        body = { raw: text };
      }
      return { status: response.status, body };
    },
    renewAvatarTag: (channel) => RUZoz.shared.changeChannelAvatarTag(channel),
  };
}

/** Pushes the cropper for `file`; finishing uploads and pops, a failure keeps the page open. */
export function pushAvatarCropper(
  context: RouteContext,
  channel: Channel,
  file: File,
  env: AvatarUploadEnv,
  onDone: () => void,
): void {
  const editor: { current: VnAvatarEditorHandle | null } = { current: null };
  let page: RouteContext | undefined;
  context.push(<VnAvatarEditor ref={(h) => void (editor.current = h)} file={file} />, {
    title: "群头像",
    showFinishButton: true,
    onFinishContext: (control) => {
      page = control;
    },
    onFinish: cropFinisher({
      canvas: () => editor.current?.getImageScaledToCanvas(),
      button: () => page,
      upload: (png) => uploadGroupAvatar(env, channel, png),
      failed: (text, error) => {
        if (error === undefined) {
          showToast("error", text);
          return;
        }
        log.error("文件上传失败！->", error);
        showToast("error", errorMessage(error, text));
      },
      done: () => {
        onDone();
        context.pop();
      },
    }),
  });
}
