// Which cell draws a message: revoked and burn-after-reading messages first, then by content
// type. The application's message registry may replace the cell of a type.

import { isSystemMessage } from "../../im/model/content_type";

export type CellKind =
  | "revoke"
  | "flame"
  | "text"
  | "image"
  | "gif"
  | "voice"
  | "video"
  | "location"
  | "card"
  | "file"
  | "redPacket"
  | "mergeForward"
  | "lottieSticker"
  | "joinOrganization"
  | "screenshot"
  | "signalError"
  | "game"
  | "typing"
  | "approval"
  | "system"
  | "unknown";

const BY_TYPE: ReadonlyMap<number, CellKind> = new Map([
  [1, "text"],
  [2, "image"],
  [3, "gif"],
  [4, "voice"],
  [5, "video"],
  [6, "location"],
  [7, "card"],
  [8, "file"],
  [9, "redPacket"],
  [11, "mergeForward"],
  [12, "lottieSticker"],
  [13, "lottieSticker"],
  [16, "joinOrganization"],
  [20, "screenshot"],
  [98, "signalError"],
  [101, "game"],
  [-2, "typing"],
  [1009, "approval"],
  [21000, "approval"],
]);

export function cellKindForType(contentType: number): CellKind {
  return BY_TYPE.get(contentType) ?? (isSystemMessage(contentType) ? "system" : "unknown");
}

/** A content type drawn by the cell of a kind (the first in the table; 1000 for system). */
export function contentTypeOfKind(kind: CellKind): number {
  if (kind === "system") return 1000;
  for (const [type, k] of BY_TYPE) if (k === kind) return type;
  return 0;
}

export function cellKindFor(message: {
  revoked: boolean;
  flame: boolean;
  contentType: number;
}): CellKind {
  if (message.revoked) return "revoke";
  if (message.flame) return "flame";
  return cellKindForType(message.contentType);
}

/** Cells drawn without the bubble (the picture is its own box). */
export const BUBBLE_HIDDEN: ReadonlySet<CellKind> = new Set([
  "image",
  "gif",
  "video",
  "location",
  "card",
  "lottieSticker",
]);

/** Cells that end with the time and delivery trail. */
export const WITH_TRAIL: ReadonlySet<CellKind> = new Set([
  "text",
  "voice",
  "card",
  "mergeForward",
  "joinOrganization",
]);
