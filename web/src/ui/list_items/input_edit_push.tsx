// `inputEditPush`: the one-field text editor pushed as a sub-page with a finish button.

import { consoleLogger } from "../../lib/log";
import { finishDisabled } from "./input_edit";
import { InputEdit } from "./InputEdit";
import type { RouteContext } from "../route/route_page_model";

const log = consoleLogger("【InputEdit】");

/**
 * Pushes the text editor onto `context`. Finishing shows the button busy, awaits `onFinish`
 * with the text and pops the page; when `onFinish` rejects, the page stays open for another try
 * (the function has shown its failure).
 */
export function inputEditPush(
  context: RouteContext,
  defaultValue: string,
  onFinish: (text: string) => Promise<void>,
  hint?: string,
  maxCount?: number,
  allowEmpty = false,
  allowWrap = false,
  title?: string,
): void {
  let text = defaultValue;
  let page: RouteContext | undefined;
  context.push(
    <InputEdit
      defaultValue={defaultValue}
      placeholder={hint}
      maxCount={maxCount}
      allowWrap={allowWrap}
      onChange={(next) => {
        text = next;
        page?.disable(finishDisabled(next, maxCount, allowEmpty));
      }}
    />,
    {
      title,
      showFinishButton: true,
      onFinishContext: (control) => {
        page = control;
        control.disable(!allowEmpty);
      },
      onFinish: async () => {
        page?.loading(true);
        try {
          await onFinish(text);
        } catch (error) {
          log.warn("保存失败", error);
          page?.loading(false);
          return;
        }
        page?.loading(false);
        context.pop();
      },
    },
  );
}
