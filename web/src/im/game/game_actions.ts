// The actions of game messages (content type 101) and what the client knows of each: its
// category, whether it asks for a reply, who sees it.

export const GameAction = {
  IssueOpening: "issue.opening",
  IssueStopping: "issue.stopping",
  IssueCheckout: "issue.checkout",
  IssueDrawing: "issue.drawing",
  IssueFinished: "issue.finished",
  IssueCountdown: "issue.countdown",
  IssueTerminated: "issue.terminated",
  LiveChanged: "live.changed",
  OrderPlaced: "order.placed",
  OrderChecked: "order.checked",
  OrderSettled: "order.settled",
  OrderRejected: "order.rejected",
  OrderCanceled: "order.canceled",
} as const;

export type GameAction = (typeof GameAction)[keyof typeof GameAction];

export const ActionCategory = {
  Announcement: "announcement",
  EphemeralEvent: "ephemeral_event",
  PrivateReceipt: "private_receipt",
  SystemNotice: "system_notice",
} as const;

export type ActionCategory = (typeof ActionCategory)[keyof typeof ActionCategory];

export const VisibleScope = { All: "all", UserOnly: "user_only" } as const;
export type VisibleScope = (typeof VisibleScope)[keyof typeof VisibleScope];

export interface ActionMeta {
  action: GameAction;
  category: ActionCategory;
  requiresReply: boolean;
  visible: VisibleScope;
  schemaVersion: number;
}

const C = ActionCategory;
const V = VisibleScope;
const table: [GameAction, ActionCategory, boolean, VisibleScope][] = [
  [GameAction.IssueOpening, C.Announcement, false, V.All],
  [GameAction.IssueStopping, C.Announcement, false, V.All],
  [GameAction.IssueCheckout, C.Announcement, false, V.All],
  [GameAction.IssueDrawing, C.EphemeralEvent, false, V.All],
  [GameAction.IssueFinished, C.Announcement, false, V.All],
  [GameAction.IssueCountdown, C.EphemeralEvent, false, V.All],
  [GameAction.IssueTerminated, C.SystemNotice, false, V.All],
  [GameAction.LiveChanged, C.EphemeralEvent, false, V.All],
  [GameAction.OrderPlaced, C.PrivateReceipt, true, V.UserOnly],
  [GameAction.OrderSettled, C.PrivateReceipt, true, V.UserOnly],
  [GameAction.OrderCanceled, C.PrivateReceipt, true, V.UserOnly],
  [GameAction.OrderRejected, C.PrivateReceipt, true, V.UserOnly],
  [GameAction.OrderChecked, C.PrivateReceipt, false, V.UserOnly],
];

export const canonicalActions: ReadonlyMap<string, Readonly<ActionMeta>> = new Map(
  table.map(([action, category, requiresReply, visible]) => [
    action,
    Object.freeze({ action, category, requiresReply, visible, schemaVersion: 1 }),
  ]),
);

export class UnknownActionError extends Error {
  override readonly name = "UnknownActionError";
  raw: unknown;

  constructor(readonly action: string) {
    super(`unknown game action "${action}": client may need upgrade`);
  }
}

/** The action's metadata, or an UnknownActionError (given back, never thrown). */
export function lookupMeta(action: string): Readonly<ActionMeta> | UnknownActionError {
  return canonicalActions.get(action) ?? new UnknownActionError(action);
}
