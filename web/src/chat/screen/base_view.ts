// The base view's dialogs as the conversation screen and its cells reach them: the main layout
// keeps the base context as `RUZoz.shared.baseContext`; each operation is used only when that
// context has it.

import { RUZoz } from "../../core/ruzoz";
import type { Channel } from "../../im/model/channel";

export interface BaseView {
  showUserInfo?(uid: string, fromChannel: Channel | undefined, vercode: string | undefined): void;
  showAlert?(options: { content: string; title?: string; onOk: () => void }): void;
  showConversationSelect?(onFinished: (channels: Channel[]) => void, title?: string): void;
  showJoinOrgInfo?(orgId: string, uid: string, code: string): void;
}

export function baseView(): BaseView | undefined {
  const context = RUZoz.shared.baseContext;
  return typeof context === "object" && context !== null ? (context as BaseView) : undefined;
}
