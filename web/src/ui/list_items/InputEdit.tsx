// The one-field text editor (`InputEdit`): a two-line text area with its hint below.

import { useState } from "react";
import { overLimit } from "./input_edit";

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
