// Reminders attached to conversations (a mention of the user, a request to join a group).

import { Channel } from "../model/channel";

export const ReminderType = {
  ReminderTypeMentionMe: 1,
  ReminderTypeApplyJoinGroup: 2,
} as const;

export class Reminder {
  reminderID = 0;
  messageID = "";
  messageSeq = 0;
  channel = new Channel("", 0);
  reminderType = 0;
  text = "";
  data: unknown;
  isLocate = false;
  version = 0;
  done = false;
}

/** The reminders not done, at most one per type, a later one of a type replacing an earlier. */
export function simpleRemindersOf(reminders: readonly Reminder[]): Reminder[] {
  const byType = new Map<number, Reminder>();
  for (const reminder of reminders) {
    if (reminder.done) continue;
    byType.delete(reminder.reminderType);
    byType.set(reminder.reminderType, reminder);
  }
  return [...byType.values()];
}
