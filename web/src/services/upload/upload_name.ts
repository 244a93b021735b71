// The server path of an upload: "/{channelType}/{channelId}/{name}{extension}", the name being
// the SHA-256 of the bytes, so the same bytes always map to the same path.

import type { Channel } from "../../im/model/channel";

const RANDOM_ALPHABET = "0123456789ABCDEF";

/** 32 random characters from 0-9 and A-F. */
export function randomUploadName(): string {
  const bytes = new Uint8Array(32);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => RANDOM_ALPHABET[b % 16]).join("");
}

export type HashOutcome = { ok: true; name: string } | { ok: false; failed: boolean };

/** Lowercase hex SHA-256; `failed` false when the platform offers no digest at all. */
export async function sha256Hex(bytes: Uint8Array): Promise<HashOutcome> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return { ok: false, failed: false };
  try {
    const digest = new Uint8Array(await subtle.digest("SHA-256", bytes as BufferSource));
    return { ok: true, name: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("") };
  } catch {
    return { ok: false, failed: true };
  }
}

const MIME_EXTENSIONS: Record<string, string> = {
  "image/jpeg": ".jpg",
  "image/jpg": ".jpg",
  "image/png": ".png",
  "image/webp": ".webp",
  "image/gif": ".gif",
  "image/avif": ".avif",
};

/** The content's extension, else the file name's, else one for the MIME type, else ".jpg". */
export function uploadExtension(contentExtension: string, fileName: string, mime: string): string {
  if (contentExtension)
    return contentExtension.startsWith(".") ? contentExtension : "." + contentExtension;
  const dot = fileName.lastIndexOf(".");
  if (dot > 0 && dot < fileName.length - 1) return fileName.substring(dot).toLowerCase();
  return MIME_EXTENSIONS[mime] ?? ".jpg";
}

export function uploadPath(channel: Channel, name: string, extension: string): string {
  return `/${channel.channelType}/${channel.channelID}/${name}${extension}`;
}
