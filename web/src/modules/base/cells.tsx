// The message manager's cell factory: the base module draws the cells of its kinds (the chat's
// one table from content type to cell kind); other types get no cell from here, and the
// unknown type (0) has its own.

import type { ComponentType } from "react";
import type { CellProps } from "../../chat/cells/cell_factory";
import { cellKindForType, contentTypeOfKind, type CellKind } from "../../chat/cells/cell_kind";
import { UnknownCell } from "../../chat/cells/notices/NoticeCells";
import type { MessageWrap } from "../../data/message_wrap";
import type { CellFactory, MessageManager } from "../../core/message_manager";

/** The kinds the base module draws; files and red envelopes come from their own modules. */
const BASE_KINDS: ReadonlySet<CellKind> = new Set<CellKind>([
  "text",
  "image",
  "card",
  "gif",
  "voice",
  "mergeForward",
  "joinOrganization",
  "video",
  "typing",
  "lottieSticker",
  "location",
  "screenshot",
  "approval",
  "signalError",
  "game",
  "system",
]);

/** The cell kind the base factory gives a content type, or none. */
export function baseCellKind(contentType: number): CellKind | undefined {
  const kind = cellKindForType(contentType);
  return BASE_KINDS.has(kind) ? kind : undefined;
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
      const contentType = kindTypes[kind] ?? contentTypeOfKind(kind);
      const probe = { revoke: false, flame: false, contentType } as unknown as MessageWrap;
      byKind.set(kind, factory(probe));
    }
    return byKind.get(kind);
  };
}

export function installCellFactory(manager: MessageManager, cells: CellOfKind): void {
  manager.registerMessageFactor((contentType) => {
    const kind = baseCellKind(contentType);
    // cells are function components
    return kind ? (cells(kind) as CellFactory | undefined) : undefined;
  });
  manager.registerCell(0, UnknownCell);
}
