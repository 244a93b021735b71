// The one-field text editor (`InputEdit`) and `inputEditPush`, which pushes it as a sub-page with
// a finish button onto a settings page.

import { useState } from "react";
import { consoleLogger } from "../lib/log";
import { finishDisabled, overLimit } from "./input_edit";
import type { RouteContext } from "./route/route_page_model";

const log = consoleLogger("【InputEdit】");

export interface InputEditProps {
  defaultValue?: string;
  placeholder?: string;
  maxCount?: number;
  allowWrap?: boolean;
  onChange?: (text: string, overLimit: boolean) => void;
}

export function InputEdit({
  defaultValue = "",
  placeholder,
  maxCount,
  allowWrap,
  onChange,
}: InputEditProps) {
  const [text, setText] = useState(defaultValue);
  const over = overLimit(text, maxCount);
  return (
    <div className="px-3 py-3">
      <div className="rounded-lg bg-[var(--vn-bg)] px-3 py-2">
        <textarea
          autoFocus
          rows={2}
          value={text}
          aria-label={placeholder}
          className="block w-full resize-none bg-transparent text-sm leading-6 text-[var(--vn-text)] outline-none"
          onKeyDown={(e) => {
            if (!allowWrap && e.key === "Enter") e.preventDefault();
          }}
          onChange={(e) => {
            const next = allowWrap ? e.target.value : e.target.value.replace(/[\r\n]/g, "");
            setText(next);
            onChange?.(next, overLimit(next, maxCount));
          }}
        />
        {maxCount !== undefined && maxCount > 0 && (
          <div
            className={`text-right text-xs ${over ? "text-[var(--vn-danger)]" : "text-[var(--vn-text-secondary)]"}`}
          >
            {text.length}/{maxCount}
          </div>
        )}
      </div>
      {placeholder && (
        <p className="mt-2 px-1 text-xs leading-5 text-[var(--vn-text-secondary)]">{placeholder}</p>
      )}
    </div>
  );
}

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
