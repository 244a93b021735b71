// The group avatar's cropper page and the upload behind its finish button.

import type { Channel } from "../../im/model/channel";
import { consoleLogger } from "../../lib/log";
import { pushAvatarCropperPage } from "../../ui/avatar_editor/avatar_cropper_page";
import { GROUP_AVATAR_FILE_NAME } from "../../ui/avatar_editor/avatar_crop";
import { errorMessage, showToast } from "../../ui/toast";
import type { RouteContext } from "../../ui/route/route_page_model";
import { uploadGroupAvatar, type AvatarUploadEnv } from "./group_avatar_upload";

const log = consoleLogger("【ChannelAvatar】");

/** Pushes the cropper for `file`; finishing uploads and pops, a failure keeps the page open. */
export function pushAvatarCropper(
  context: RouteContext,
  channel: Channel,
  file: File,
  env: AvatarUploadEnv,
  onDone: () => void,
): void {
  pushAvatarCropperPage(context, file, {
    title: "群头像",
    fileName: GROUP_AVATAR_FILE_NAME,
    upload: (png) => uploadGroupAvatar(env, channel, png),
    failed: (text, error) => {
      if (error === undefined) {
        showToast("error", text);
        return;
      }
      log.error("文件上传失败！->", error);
      showToast("error", errorMessage(error, text));
    },
    done: onDone,
  });
}
