// The floating buttons at the bottom right of the list: one per kind of reminder with its
// count, the way back after a jump, and the way down with the unread count.

import { ChevronDown, CornerDownLeft } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Spinner } from "../../ui/Spinner";
import { REMINDER_ICONS, reminderButtons, type ReminderLike } from "./row_plan";

export interface ConversationPositionViewProps<R extends ReminderLike> {
  reminders: readonly R[];
  onReminder(reminder: R): Promise<void> | void;
  showJumpBack: boolean;
  onJumpBack(): void;
  showScrollToBottom: boolean;
  unreadCount: number;
  onScrollToBottom(): Promise<void> | void;
}

function Badge({ count }: { count: number }) {
  if (count <= 0) return null;
  return (
    <span className="absolute -top-1 -right-1 min-w-5 rounded-full bg-[var(--vn-danger)] px-1 text-center text-[11px] leading-5 text-white">
      {count}
    </span>
  );
}

function FloatingButton(props: {
  visible: boolean;
  title: string;
  onClick(): Promise<void> | void;
  children: ReactNode;
  badge?: number;
}) {
  const [busy, setBusy] = useState(false);
  const click = async () => {
    setBusy(true);
    try {
      await props.onClick();
    } finally {
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.title}
      aria-hidden={!props.visible}
      tabIndex={props.visible ? 0 : -1}
      onClick={() => void click()}
      className={`relative flex h-10 w-10 items-center justify-center rounded-full bg-[var(--vn-bg)] text-[var(--vn-text-secondary)] shadow-md transition-all duration-200 hover:text-[var(--vn-theme)] focus-visible:outline-2 focus-visible:outline-[var(--vn-theme)] ${
        props.visible ? "scale-100 opacity-100" : "pointer-events-none scale-50 opacity-0"
      }`}
    >
      {busy ? <Spinner size={18} /> : props.children}
      {props.badge !== undefined && <Badge count={props.badge} />}
    </button>
  );
}

const REMINDER_TITLES: Record<number, string> = { 1: "有人@我", 2: "入群申请" };

export function ConversationPositionView<R extends ReminderLike>(
  props: ConversationPositionViewProps<R>,
) {
  return (
    <div className="absolute right-5 bottom-4 flex flex-col items-center gap-3">
      {reminderButtons(props.reminders).map((button) => (
        <FloatingButton
          key={button.type}
          visible
          title={REMINDER_TITLES[button.type] ?? ""}
          badge={button.count}
          onClick={() => props.onReminder(button.first)}
        >
          <img
            src={REMINDER_ICONS[button.type] ?? REMINDER_ICONS[1]}
            alt=""
            draggable={false}
            className="h-10 w-10 rounded-full"
          />
        </FloatingButton>
      ))}
      <FloatingButton
        visible={props.showJumpBack}
        title="返回跳转前的位置"
        onClick={props.onJumpBack}
      >
        <CornerDownLeft size={18} />
      </FloatingButton>
      <FloatingButton
        visible={props.showScrollToBottom}
        title="回到底部"
        badge={props.unreadCount}
        onClick={props.onScrollToBottom}
      >
        <ChevronDown size={20} />
      </FloatingButton>
    </div>
  );
}
