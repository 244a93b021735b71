// The multiple-selection bar over the message list: forward and delete the checked messages, or
// leave selection. A failed forward or delete shows its text and leaves the selection as it was.

import { useState, type ReactNode } from "react";
import { pickConversations } from "../../pickers";
import { errorText } from "../../ui/error_text";
import type { ConversationContext } from "../screen/conversation_context";
import { forwardWithPicker } from "./forward";
import { selectionStatus } from "./selection_texts";

export function SelectionBar({ context }: { context: ConversationContext }): ReactNode {
  const [busy, setBusy] = useState(false);
  const vm = context.vm();
  const checked = vm.getCheckedMessages();
  const n = checked.length;

  const leave = () => {
    vm.unCheckAllMessages();
    context.setEditOn(false);
  };

  const run = async (work: () => Promise<boolean>) => {
    if (busy) return;
    setBusy(true);
    try {
      if (await work()) leave();
    } finally {
      setBusy(false);
    }
  };

  const forward = () =>
    run(() =>
      forwardWithPicker(vm.getCheckedMessages(), {
        pick: () => pickConversations(),
        send: (content, channel) => context.sendMessage(content, channel),
        toast: (text) => context.toast(text),
      }),
    );

  const remove = () =>
    run(async () => {
      try {
        await context.deleteMessages(vm.getCheckedMessages());
        return true;
      } catch (error) {
        context.toast(errorText(error, "删除失败"));
        return false;
      }
    });

  return (
    <div
      data-testid="selection-bar"
      className="flex h-14 items-center gap-3 border-t border-[var(--vn-border)] bg-[var(--vn-bg-secondary)] px-4"
    >
      <BarButton disabled={n === 0 || busy} onClick={() => void forward()}>
        {n > 0 ? `转发 ${n}` : "转发"}
      </BarButton>
      <span className="flex-1 text-center text-sm text-[var(--vn-text-secondary)]">
        {selectionStatus(n)}
      </span>
      <BarButton danger disabled={n === 0 || busy} onClick={() => void remove()}>
        删除
      </BarButton>
      <BarButton onClick={leave}>取消</BarButton>
    </div>
  );
}

function BarButton({
  children,
  onClick,
  disabled,
  danger,
}: {
  children: ReactNode;
  onClick(): void;
  disabled?: boolean;
  danger?: boolean;
}) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className={`h-8 rounded-md border border-[var(--vn-border)] bg-[var(--vn-bg)] px-4 text-sm transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none disabled:opacity-50 ${
        danger ? "text-[var(--vn-danger)]" : "text-[var(--vn-text)]"
      }`}
    >
      {children}
    </button>
  );
}
