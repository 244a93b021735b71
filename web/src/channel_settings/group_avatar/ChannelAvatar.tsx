// The group avatar page: the avatar at 200 × 200 px and, for the owner and managers, "更换头像",
// which pushes the cropper; finishing uploads the cropped picture and pops back.

import { useRef, useState } from "react";
import { RUZoz } from "../../core/ruzoz";
import type { Channel } from "../../im/model/channel";
import { consoleLogger } from "../../lib/log";
import { hasNativeBridge, invoke } from "../../native";
import { tokenForURL } from "../../services/token_scope";
import { errorMessage, showToast } from "../panel_toasts";
import type { RouteContext } from "../route/route_page_model";
import { canvasToPngFile } from "./avatar_crop";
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

export interface ChannelAvatarProps {
  channel: Channel;
  showUpload: boolean;
  context: RouteContext;
  env?: AvatarUploadEnv;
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
    onFinish: async () => {
      const canvas = editor.current?.getImageScaledToCanvas();
      const png = canvas ? await canvasToPngFile(canvas) : undefined;
      if (!png) {
        showToast("error", "处理图片失败");
        return;
      }
      page?.loading(true);
      const outcome = await uploadGroupAvatar(env, channel, png);
      page?.loading(false);
      if (!outcome.ok) {
        log.error("文件上传失败！->", outcome.error);
        showToast("error", errorMessage(outcome.error, "上传头像失败"));
        return;
      }
      onDone();
      context.pop();
    },
  });
}

export function ChannelAvatar({ channel, showUpload, context, env }: ChannelAvatarProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const [version, setVersion] = useState(0);
  const src = RUZoz.shared.avatarChannel(channel);
  return (
    <div className="flex flex-col items-center gap-6 px-4 py-8" data-testid="channel-avatar">
      <img
        key={version}
        src={src}
        alt=""
        width={200}
        height={200}
        className="h-[200px] w-[200px] rounded-xl bg-[var(--vn-bg-tertiary)] object-cover"
      />
      {showUpload && (
        <>
          <button
            type="button"
            className="h-9 rounded-md bg-[var(--vn-theme)] px-6 text-sm text-white outline-none transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1"
            onClick={() => {
              if (chooser.current) chooser.current.value = "";
              chooser.current?.click();
            }}
          >
            更换头像
          </button>
          <input
            ref={chooser}
            type="file"
            accept="image/*"
            hidden
            data-testid="avatar-file"
            onChange={(e) => {
              const file = e.target.files?.[0];
              if (!file) return;
              pushAvatarCropper(context, channel, file, env ?? defaultAvatarUploadEnv(), () =>
                setVersion((v) => v + 1),
              );
            }}
          />
        </>
      )}
    </div>
  );
}
