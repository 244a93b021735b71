// The base view's dialogs as the conversation screen and its cells reach them: the main layout
// keeps the base context as `RUZoz.shared.baseContext`.

import type { BaseContext } from "../../core/base_context";
import { RUZoz } from "../../core/ruzoz";
import type { MessageWrap } from "../../data/message_wrap";

export interface BaseView extends BaseContext {
  /** The merged-forward records dialog, once one is built. */
  showMergeforwardRecords?(message: MessageWrap): void;
}

export function baseView(): BaseView | undefined {
  return RUZoz.shared.baseContext;
}
