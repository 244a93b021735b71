// The base view's dialogs as the conversation screen and its cells reach them: the main layout
// keeps the base context as `RUZoz.shared.baseContext`.

import type { BaseContext } from "../../core/base_context";
import { RUZoz } from "../../core/ruzoz";

export function baseView(): BaseContext | undefined {
  return RUZoz.shared.baseContext;
}
