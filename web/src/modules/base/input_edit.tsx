// The one-field text editor page pushed onto a settings route: its finish button is disabled
// while the text is empty (unless empty is allowed) or longer than the maximum, and starts
// disabled when empty is not allowed. Finishing shows the loading state, awaits the given
// function and pops the page; a rejected function leaves the page in its loading state.

import { useState, type ReactNode } from "react";

export interface FinishButtonController {
  disable(flag: boolean): void;
  loading(flag: boolean): void;
}

export interface RouteContextConfig {
  title?: string;
  showFinishButton?: boolean;
  finishButtonTitle?: string;
  onFinish?(): void | Promise<void>;
  onFinishContext?(controller: FinishButtonController): void;
}

export interface SettingsRouteContext {
  push(view: ReactNode, config?: RouteContextConfig): void;
  pop(): void;
}

export function finishDisabled(text: string, allowEmpty: boolean, maxCount: number): boolean {
  return (text === "" && !allowEmpty) || text.length > maxCount;
}

export function InputEdit({
  defaultValue,
  hint,
  maxCount,
  allowWrap,
  onChange,
}: {
  defaultValue: string;
  hint: string;
  maxCount: number;
  allowWrap: boolean;
  onChange(text: string): void;
}) {
  const [value, setValue] = useState(defaultValue);
  const change = (text: string) => {
    setValue(text);
    onChange(text);
  };
  const look =
    "w-full rounded-md border border-[var(--vn-border)] bg-[var(--vn-bg)] px-3 py-2 text-sm text-[var(--vn-text)] outline-none focus:border-[var(--vn-theme)]";
  return (
    <div className="p-4">
      {allowWrap ? (
        <textarea
          value={value}
          placeholder={hint}
          rows={6}
          onChange={(e) => change(e.target.value)}
          className={look}
        />
      ) : (
        <input
          value={value}
          placeholder={hint}
          onChange={(e) => change(e.target.value.replace(/[\r\n]/g, ""))}
          className={look}
        />
      )}
      <div className="mt-1 text-right text-xs text-[var(--vn-text-secondary)]">
        {value.length}/{maxCount}
      </div>
    </div>
  );
}

export function inputEditPush(
  context: SettingsRouteContext,
  defaultValue: string,
  onFinish: (text: string) => Promise<void>,
  hint = "",
  maxCount = 10,
  allowEmpty = false,
  allowWrap = false,
  title = "",
): void {
  let text = defaultValue;
  let controller: FinishButtonController | undefined;
  context.push(
    <InputEdit
      defaultValue={defaultValue}
      hint={hint}
      maxCount={maxCount}
      allowWrap={allowWrap}
      onChange={(next) => {
        text = next;
        controller?.disable(finishDisabled(next, allowEmpty, maxCount));
      }}
    />,
    {
      title,
      showFinishButton: true,
      onFinishContext: (c) => {
        controller = c;
        c.disable(!allowEmpty);
      },
      onFinish: async () => {
        controller?.loading(true);
        await onFinish(text);
        controller?.loading(false);
        context.pop();
      },
    },
  );
}
