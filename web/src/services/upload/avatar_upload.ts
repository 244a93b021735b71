// The upload of a new avatar picture: a multipart POST of the part "file" with the login token
// to the avatar's address under the REST base, through the native multipart command in the
// program, else a plain form post. A failure is an error value.

import { encodeBase64 } from "../../lib/base64";
import { fail, ok, type Result } from "../../lib/result";
import { hasNativeBridge, invoke } from "../../native";
import { tokenForURL } from "../token_scope";
import type { MultipartAnswer, MultipartRequest } from "./media_upload_task";

export interface AvatarUploadEnv {
  /** The REST base, ending in "/". */
  apiBase(): string;
  token(): string;
  uploadMultipart(args: MultipartRequest): Promise<MultipartAnswer>;
}

function answerMessage(body: unknown): string {
  if (typeof body === "object" && body !== null) {
    const msg = (body as { msg?: unknown }).msg;
    if (typeof msg === "string" && msg) return msg;
  }
  return "";
}

/** POSTs `file` to `path` (below the REST base, already encoded). */
export async function uploadAvatar(
  env: AvatarUploadEnv,
  path: string,
  file: File,
): Promise<Result<void>> {
  let answer: { status: number; body: unknown };
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    answer = await env.uploadMultipart({
      url: `${env.apiBase()}${path}`,
      fileBase64: encodeBase64(bytes),
      fileName: file.name,
      contentType: file.type || "image/png",
      token: env.token(),
    });
  } catch (error) {
    return fail(typeof error === "string" ? error : String(error));
  }
  if (answer.status < 200 || answer.status >= 300) {
    return fail(answerMessage(answer.body) || `上传失败（${answer.status}）`);
  }
  return ok(undefined);
}

/** The program's multipart command, else a form post from the page. */
export function avatarUploadEnv(apiBase: () => string, token: () => string): AvatarUploadEnv {
  return {
    apiBase: () => {
      const base = apiBase();
      return base.endsWith("/") ? base : base + "/";
    },
    token,
    uploadMultipart: async (args) => {
      const scoped = tokenForURL(args.url, args.token) ?? "";
      if (hasNativeBridge()) {
        return invoke<MultipartAnswer>("upload_file_multipart", {
          ...args,
          token: scoped,
        });
      }
      const bytes = Uint8Array.from(atob(args.fileBase64), (c) => c.charCodeAt(0));
      const form = new FormData();
      form.append("file", new Blob([bytes], { type: args.contentType }), args.fileName);
      const response = await fetch(args.url, {
        method: "POST",
        body: form,
        headers: scoped ? { token: scoped } : {},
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
  };
}
