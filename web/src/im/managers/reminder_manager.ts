// The reminders known to the client, synced from the provider by version and given to the
// conversations of their channels.

import type { Logger } from "../../lib/log";
import { fail, ok, type Result } from "../../lib/result";
import type { Provider } from "../config";
import { ChannelTypeGroup, type Channel } from "../model/channel";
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
    const version = this.reminders.reduce((max, r) => Math.max(max, r.version), 0);
    return this.fetch(version, undefined);
  }

  /**
   * Gives conversations that just entered the list their reminders: those known at once, then
   * all of their group channels' from the provider. The list's own reminder sync did not ask
   * about these channels, and asks only for versions newer than those known, which theirs
   * need not be.
   */
  async syncChannels(channels: Channel[]): Promise<Result<Reminder[]>> {
    const keys = new Set(channels.map((c) => c.getChannelKey()));
    this.refresh(this.reminders.filter((r) => keys.has(r.channel.getChannelKey())));
    const groups = channels.filter((c) => c.channelType === ChannelTypeGroup);
    if (groups.length === 0) return ok([]);
    return this.fetch(
      0,
      groups.map((c) => c.channelID),
    );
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

  private async fetch(
    version: number,
    channelIDs: string[] | undefined,
  ): Promise<Result<Reminder[]>> {
    const callback = this.provider.syncRemindersCallback;
    if (!callback) {
      this.log.warn("##########syncRemindersCallback##########");
      return ok([]);
    }
    let changed: Reminder[];
    try {
      changed = await callback(version, channelIDs);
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
