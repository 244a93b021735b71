// The reminders known to the client, synced from the provider by version and given to the
// conversations of their channels.

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { Provider } from "../config";
import { ConversationAction } from "./conversation";
import type { ConversationManager } from "./conversation_manager";
import type { Reminder } from "./reminder";

export class ReminderManager {
  reminders: Reminder[] = [];

  constructor(
    private readonly provider: Provider,
    private readonly conversations: ConversationManager,
    private readonly log: Logger,
  ) {}

  async sync(): Promise<Result<Reminder[]>> {
    const callback = this.provider.syncRemindersCallback;
    if (!callback) {
      this.log.warn("##########syncRemindersCallback##########");
      return ok([]);
    }
    const version = this.reminders.reduce((max, r) => Math.max(max, r.version), 0);
    let changed: Reminder[];
    try {
      changed = await callback(version);
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    }
    for (const reminder of changed) {
      const at = this.reminders.findIndex((r) => r.reminderID === reminder.reminderID);
      if (at >= 0) this.reminders[at] = reminder;
      else this.reminders.push(reminder);
    }
    this.refresh(changed);
    return ok(changed);
  }

  /**
   * Gives every conversation the known reminders of its channel (after the conversation list was
   * synced: its conversations are new objects, and the reminder sync that follows brings only
   * reminders newer than those known).
   */
  giveKnownReminders(): void {
    this.refresh(this.reminders);
  }

  /** Marks the reminders done, refreshes their conversations and reports them. */
  async done(ids: number[]): Promise<Result<void>> {
    const callback = this.provider.reminderDoneCallback;
    if (!callback) {
      this.log.warn("##########reminderDoneCallback##########");
      return ok(undefined);
    }
    const wanted = new Set(ids);
    const touched = this.reminders.filter((r) => wanted.has(r.reminderID));
    for (const reminder of touched) reminder.done = true;
    this.refresh(touched);
    try {
      await callback(ids);
      return ok(undefined);
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    }
  }

  /** Every conversation of the channels concerned gets all known reminders of its channel. */
  private refresh(concerned: Reminder[]): void {
    const keys = new Set(concerned.map((r) => r.channel.getChannelKey()));
    for (const key of keys) {
      const ofChannel = this.reminders.filter((r) => r.channel.getChannelKey() === key);
      for (const c of this.conversations.conversations) {
        if (c.channel.getChannelKey() !== key) continue;
        c.reminders = ofChannel;
        this.conversations.notifyConversationListeners(c, ConversationAction.update);
      }
    }
  }
}
