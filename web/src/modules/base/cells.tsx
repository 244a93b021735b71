// The message manager's cell factory: a content type maps to its cell, the first matching row
// winning; types without a row get no cell from here, and the unknown type (0) has its own.

import type { ComponentType } from "react";
import type { CellProps } from "../../chat/cells/cell_factory";
import type { CellKind } from "../../chat/cells/cell_kind";
import { UnknownCell } from "../../chat/cells/notices/NoticeCells";
import type { MessageWrap } from "../../data/message_wrap";
import { isSystemMessage, MessageContentType as T } from "../../im/model/content_type";
import type { CellFactory, MessageManager } from "../../core/message_manager";

const ROWS: ReadonlyArray<readonly [readonly number[], CellKind]> = [
  [[T.text], "text"],
  [[T.image], "image"],
  [[T.card], "card"],
  [[T.gif], "gif"],
  [[T.voice], "voice"],
  [[T.mergeForward], "mergeForward"],
  [[T.joinOrganization], "joinOrganization"],
  [[T.smallVideo], "video"],
  [[-2], "typing"],
  [[T.lottieSticker, T.lottieEmojiSticker], "lottieSticker"],
  [[T.location], "location"],
  [[T.screenshot], "screenshot"],
  [[T.signalMessage, T.approveGroupMember], "approval"],
  [[T.signalError], "signalError"],
  [[T.game], "game"],
];

/** The cell kind the base factory gives a content type, or none. */
export function baseCellKind(contentType: number): CellKind | undefined {
  for (const [types, kind] of ROWS) if (types.includes(contentType)) return kind;
  return isSystemMessage(contentType) ? "system" : undefined;
}

/** The cell of a kind, as the conversation's cell factory draws it. */
export type CellOfKind = (kind: CellKind) => ComponentType<CellProps> | undefined;

/** Picks the cell of a kind out of a message-based factory (revoked and burnt rows aside). */
export function cellsOfFactory(
  factory: (message: MessageWrap) => ComponentType<CellProps> | undefined,
  kindTypes: Partial<Record<CellKind, number>> = {},
): CellOfKind {
  const byKind = new Map<CellKind, ComponentType<CellProps> | undefined>();
  return (kind) => {
    if (!byKind.has(kind)) {
      const contentType = kindTypes[kind] ?? typeOfKind(kind);
      const probe = { revoke: false, flame: false, contentType } as unknown as MessageWrap;
      byKind.set(kind, factory(probe));
    }
    return byKind.get(kind);
  };
}

function typeOfKind(kind: CellKind): number {
  if (kind === "system") return 1000;
  for (const [types, k] of ROWS) if (k === kind) return types[0] ?? 0;
  return 0;
}

export function installCellFactory(manager: MessageManager, cells: CellOfKind): void {
  manager.registerMessageFactor((contentType) => {
    const kind = baseCellKind(contentType);
    // cells are function components
    return kind ? (cells(kind) as CellFactory | undefined) : undefined;
  });
  manager.registerCell(0, UnknownCell);
}
