// The upload of a group's new avatar: POST `groups/{id}/avatar` as a multipart form with the
// part "file" and the login token, then the group's avatar tag is renewed so every avatar of the
// group is fetched again. A failure is an error value: the old avatar and its tag stay.

import type { Channel } from "../../im/model/channel";
import { encodeBase64 } from "../../lib/base64";

export interface AvatarUploadEnv {
  /** The REST base, ending in "/". */
  apiBase(): string;
  token(): string;
  uploadMultipart(args: {
    url: string;
    fileBase64: string;
    fileName: string;
    contentType: string;
    token: string;
  }): Promise<{ status: number; body: unknown }>;
  renewAvatarTag(channel: Channel): void;
}

export type UploadOutcome = { ok: true } | { ok: false; error: string };

function answerMessage(body: unknown): string {
  if (typeof body === "object" && body !== null) {
    const msg = (body as { msg?: unknown }).msg;
    if (typeof msg === "string" && msg) return msg;
  }
  return "";
}

export async function uploadGroupAvatar(
  env: AvatarUploadEnv,
  channel: Channel,
  file: File,
): Promise<UploadOutcome> {
  const url = `${env.apiBase()}groups/${encodeURIComponent(channel.channelID)}/avatar`;
  let answer: { status: number; body: unknown };
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    answer = await env.uploadMultipart({
      url,
      fileBase64: encodeBase64(bytes),
      fileName: file.name,
      contentType: file.type || "image/png",
      token: env.token(),
    });
  } catch (error) {
    return { ok: false, error: typeof error === "string" ? error : String(error) };
  }
  if (answer.status < 200 || answer.status >= 300) {
    return { ok: false, error: answerMessage(answer.body) || `上传失败（${answer.status}）` };
  }
  env.renewAvatarTag(channel);
  return { ok: true };
}
