// The upload of a group's new avatar: POST `groups/{id}/avatar` as a multipart form with the
// part "file" and the login token, then the group's avatar tag is renewed so every avatar of the
// group is fetched again. A failure is an error value: the old avatar and its tag stay.

import { apiPath } from "../../api/url";
import type { Channel } from "../../im/model/channel";
import type { Result } from "../../lib/result";
import {
  uploadAvatar,
  type AvatarUploadEnv as UploadEnv,
} from "../../services/upload/avatar_upload";

export interface AvatarUploadEnv extends UploadEnv {
  renewAvatarTag(channel: Channel): void;
}

export async function uploadGroupAvatar(
  env: AvatarUploadEnv,
  channel: Channel,
  file: File,
): Promise<Result<void>> {
  const uploaded = await uploadAvatar(env, apiPath`groups/${channel.channelID}/avatar`, file);
  if (uploaded.ok) env.renewAvatarTag(channel);
  return uploaded;
}
