// The dividers between message rows: the day pill, the start of the new messages, and the end
// of the history the conversation was opened at.

import { dayKeyText } from "../../data/date_texts";

export function DateDivider({ dayKey }: { dayKey: number }) {
  return (
    <div className="flex justify-center py-2">
      <span className="rounded-full bg-[var(--vn-bg-tertiary)] px-3 py-0.5 text-xs text-[var(--vn-text-secondary)]">
        {dayKeyText(dayKey)}
      </span>
    </div>
  );
}

function LineDivider({ text }: { text: string }) {
  return (
    <div
      className="flex items-center gap-3 px-6 py-2 text-xs text-[var(--vn-theme)]"
      role="separator"
    >
      <span className="h-px flex-1 bg-[var(--vn-theme)] opacity-40" />
      <span>{text}</span>
      <span className="h-px flex-1 bg-[var(--vn-theme)] opacity-40" />
    </div>
  );
}

export function UnreadDivider() {
  return <LineDivider text="以下为新消息" />;
}

export function HistoryDivider() {
  return <LineDivider text="以上为历史消息" />;
}
