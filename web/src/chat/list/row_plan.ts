// The rows of the message list: one per message, keyed by its `clientMsgNo`, each carrying the
// dividers drawn with it — the date pill above the first message of a day, "以下为新消息" above
// the first unread one, "以上为历史消息" below the one the conversation was opened at.

import { dayKeyOf } from "../../data/message_wrap";

export interface RowMessage {
  readonly clientMsgNo: string;
  readonly timestamp: number;
}

export interface MessageRow<W extends RowMessage> {
  key: string;
  message: W;
  /** The day key of the date divider above the message, when it opens a day. */
  dateDivider: number | undefined;
  unreadDividerBefore: boolean;
  historyDividerAfter: boolean;
  isLast: boolean;
}

export function messageRows<W extends RowMessage>(
  messages: readonly W[],
  unreadDividerBeforeKey: string | undefined,
  historySplitAfterKey: string | undefined,
): MessageRow<W>[] {
  let previousDay: number | undefined;
  return messages.map((message, i) => {
    const day = dayKeyOf(message.timestamp);
    const row: MessageRow<W> = {
      key: message.clientMsgNo,
      message,
      dateDivider: i === 0 || day !== previousDay ? day : undefined,
      unreadDividerBefore:
        unreadDividerBeforeKey !== undefined && message.clientMsgNo === unreadDividerBeforeKey,
      historyDividerAfter:
        historySplitAfterKey !== undefined && message.clientMsgNo === historySplitAfterKey,
      isLast: i === messages.length - 1,
    };
    previousDay = day;
    return row;
  });
}

/** The overlay over the list while a file is dragged onto it. */
export function dropOverlayText(channelTitle: string): string {
  return `发送给 \u00a0 ${channelTitle}`;
}

export interface ReminderLike {
  reminderType: number;
}

export interface ReminderButton<R extends ReminderLike> {
  type: number;
  /** The reminder a click goes to. */
  first: R;
  count: number;
}

/** One floating button per reminder type, in the order the types first occur. */
export function reminderButtons<R extends ReminderLike>(
  reminders: readonly R[],
): ReminderButton<R>[] {
  const byType = new Map<number, ReminderButton<R>>();
  for (const reminder of reminders) {
    const button = byType.get(reminder.reminderType);
    if (button) button.count++;
    else
      byType.set(reminder.reminderType, { type: reminder.reminderType, first: reminder, count: 1 });
  }
  return [...byType.values()];
}

/** The reminder buttons' pictures (72 x 72, shipped with the page), by reminder type. */
export const REMINDER_ICONS: Record<number, string> = {
  1: "./reminder/mention.png",
  2: "./reminder/group_apply.png",
};
