// The conversation provider: the REST operations on conversations and messages, and the
// cache-first loading of a conversation's pages (the store answers first; one background page
// from the server catches the store up).

import { apiPath, withQuery } from "../../api/url";
import { PullMode, SyncMessageOptions } from "../../im/chat/sync_options";
import type { Conversation } from "../../im/managers/conversation";
import type { Channel } from "../../im/model/channel";
import { idValue } from "../../im/model/json_fields";
import type { Message, MessageExtra } from "../../im/model/message";
import { consoleLogger, type Logger } from "../../lib/log";
import { notePhase } from "../../lib/bench_probe";
import type { CacheService } from "../cache/cache_service";
import { cachedToMessage, channelToConvId } from "../cache/conversions";
import type { Convert } from "../convert/convert";
import type { ImPort } from "../../im/port";
import { SYNC_PAGE_SIZE } from "../sync/sync_manager";
import { asList, asRecord, type DirectClient, type RestClient } from "./rest";

export interface FirstLoad {
  messages: Message[];
  fromCache: boolean;
}

/**
 * What a catch-up found: `messages`, and `leftOut` true when messages between them and the page
 * already shown were not fetched (a full page of the newest that does not begin right after it).
 */
export type OnNewer = (messages: Message[], leftOut: boolean) => void;

/**
 * A first load's options. `catchUp` says what the catch-up behind a stored page fetches: "gap"
 * (a conversation's, the default) one page from the store's first hole, so its history fills
 * in; "newest" (a live room's, whose history is not kept) the newest messages after the stored
 * page's newest, so what came while the user was away is there, however much it was.
 */
export interface FirstLoadOptions extends Partial<SyncMessageOptions> {
  catchUp?: "gap" | "newest";
}

export interface ConversationProviderDeps {
  rest: RestClient;
  direct: DirectClient;
  cache: Pick<
    CacheService,
    "getMessages" | "getLastMessageSeq" | "getFirstGapSeq" | "deleteConversation"
  >;
  im: ImPort;
  convert: Convert;
  persistMessage: (message: Message) => Promise<void>;
  logger?: Logger;
}

export class ConversationProvider {
  private readonly log: Logger;
  /** The clearing point this session set on the server for each channel (a message seq). */
  private readonly clearingPoints = new Map<string, number>();

  constructor(private readonly deps: ConversationProviderDeps) {
    this.log = deps.logger ?? consoleLogger("[ConversationProvider]");
  }

  async deleteConversation(channel: Channel): Promise<void> {
    await this.deps.rest.delete(apiPath`conversations/${channel.channelID}/${channel.channelType}`);
    this.deps.im.removeConversation(channel);
    this.forgetStored([channel]);
  }

  /**
   * The service closed the conversation (another device closed it, or the service's list no
   * longer has it): it leaves the list, and the store, from which each sync would bring it back.
   */
  conversationClosedElsewhere(channel: Channel): void {
    this.deps.im.removeConversation(channel);
    this.forgetStored([channel]);
  }

  /** Deletes the stored rows (and messages) of conversations that are gone. */
  forgetStored(channels: readonly Channel[]): void {
    for (const channel of channels) {
      this.deps.cache
        .deleteConversation(channelToConvId(channel))
        .catch((error: unknown) => this.log.warn("deleteConversation (store) failed", error));
    }
  }

  /** The store follows the conversations the service's list drops; gives the undoing. */
  followDroppedConversations(): () => void {
    return this.deps.im.onConversationsDropped((channels) => this.forgetStored(channels));
  }

  async deleteMessages(messages: readonly Message[]): Promise<void> {
    if (messages.length === 0) return;
    await this.deps.direct.deleteWithBody(
      "message",
      messages.map((m) => ({
        message_id: idValue(m.messageID),
        channel_id: m.channel.channelID,
        channel_type: m.channel.channelType,
        message_seq: m.messageSeq,
      })),
    );
  }

  async editMessage(
    messageId: string,
    messageSeq: number,
    channelId: string,
    channelType: number,
    content: string,
  ): Promise<void> {
    await this.deps.rest.post("message/edit", {
      message_id: idValue(messageId),
      message_seq: messageSeq,
      channel_id: channelId,
      channel_type: channelType,
      content,
    });
  }

  async revokeMessage(message: Message): Promise<void> {
    await this.deps.rest.post(
      withQuery("message/revoke", {
        channel_id: message.channel.channelID,
        channel_type: message.channel.channelType,
        message_id: message.messageID,
        client_msg_no: message.clientMsgNo,
      }),
    );
  }

  async markConversationUnread(channel: Channel, unread: number): Promise<void> {
    try {
      await this.deps.rest.put("coversation/clearUnread", {
        channel_id: channel.channelID,
        channel_type: channel.channelType,
        unread: unread < 0 ? 0 : unread,
      });
    } catch (error) {
      this.log.warn("markConversationUnread failed", error);
    }
  }

  /** One page from the server, deleted messages included (flagged). */
  async syncGetMessages(
    channel: Channel,
    options: Partial<SyncMessageOptions>,
  ): Promise<Message[]> {
    const body: Record<string, unknown> = {
      limit: options.limit || 30,
      channel_id: channel.channelID,
      channel_type: channel.channelType,
      start_message_seq: options.startMessageSeq ?? 0,
      end_message_seq: options.endMessageSeq ?? 0,
    };
    if (options.pullMode !== undefined) body.pull_mode = options.pullMode;
    const answer = asRecord(await this.deps.rest.post("message/channel/sync", body));
    // a record of another channel, or of none, is no part of this channel's page: kept, it
    // would be shown and stored in the channel it names
    return asList(answer.messages)
      .map((m) => this.deps.convert.toMessage(m))
      .filter((m) => m.channel.isEqual(channel));
  }

  async syncMessageExtras(
    channel: Channel,
    extraVersion: number,
    limit: number,
  ): Promise<MessageExtra[]> {
    const answer = await this.deps.rest.post("message/extra/sync", {
      channel_id: channel.channelID,
      channel_type: channel.channelType,
      extra_version: extraVersion,
      limit,
    });
    return asList(answer).map((r) => this.deps.convert.toMessageExtra(r));
  }

  /**
   * Sets the server's clearing point at the highest sequence number known for the conversation:
   * its last message's, or the store's when that is higher (the last message may be the user's
   * send without one, refused or not yet acknowledged). A store that cannot answer leaves the
   * last message's.
   */
  async clearConversationMessages(conversation: Conversation): Promise<void> {
    const stored = await this.deps.cache
      .getLastMessageSeq(channelToConvId(conversation.channel))
      .catch((error: unknown) => {
        this.log.warn("getLastMessageSeq failed", error);
        return null;
      });
    const seq = Math.max(conversation.lastMessage?.messageSeq ?? 0, stored ?? 0);
    await this.deps.direct.post("message/offset", {
      channel_id: conversation.channel.channelID,
      channel_type: conversation.channel.channelType,
      message_seq: seq,
    });
    const key = conversation.channel.getChannelKey();
    this.clearingPoints.set(key, Math.max(seq, this.clearingPoints.get(key) ?? 0));
  }

  /**
   * Drops a last message at or below its channel's clearing point, with the unread count: an
   * answer the server gave, or a row the store read, before the conversation was cleared.
   */
  dropCleared(conversation: Conversation): void {
    const point = this.clearingPoints.get(conversation.channel.getChannelKey());
    const seq = conversation.lastMessage?.messageSeq ?? 0;
    if (point === undefined || seq <= 0 || seq > point) return;
    conversation.lastMessage = undefined;
    conversation.unread = 0;
  }

  /** The first page of a conversation: from the store when it has one, else from the server. */
  async syncMessagesFirstLoad(
    channel: Channel,
    options: FirstLoadOptions,
    onNewer?: OnNewer,
  ): Promise<FirstLoad> {
    const id = channelToConvId(channel);
    const pageSize = options.limit || 30;
    const rows = await this.deps.cache.getMessages(id, pageSize, 0).catch(() => []);
    notePhase("stored page read");
    if (rows.length > 0) {
      const messages: Message[] = [];
      for (const row of rows) {
        const m = cachedToMessage(row, channel, this.deps.im, this.log);
        if (m) messages.push(m);
      }
      const newest = messages.reduce((top, m) => Math.max(top, m.messageSeq), 0);
      const catchUp =
        options.catchUp === "newest"
          ? this.catchUpNewest(channel, newest, onNewer)
          : this.backgroundSync(channel, id, onNewer);
      catchUp.catch((error: unknown) => this.log.warn("backgroundSync failed", error));
      return { messages, fromCache: true };
    }
    const messages = await this.syncGetMessages(channel, options);
    if (messages.length > 0) {
      this.persistMessages(messages).catch((error: unknown) =>
        this.log.warn("persistMessages failed", error),
      );
    }
    return { messages, fromCache: false };
  }

  /** One catch-up page after min(last stored seq, first gap). */
  async backgroundSync(channel: Channel, conversationId: string, onNewer?: OnNewer): Promise<void> {
    const last = await this.deps.cache.getLastMessageSeq(conversationId);
    const gap = await this.deps.cache.getFirstGapSeq(conversationId);
    const start = last !== null && gap !== null ? Math.min(last, gap) : (last ?? gap ?? 0);
    const page = await this.syncGetMessages(channel, {
      startMessageSeq: start,
      pullMode: PullMode.Up,
      limit: SYNC_PAGE_SIZE,
    });
    if (page.length === 0) return;
    await this.showAndPersist(page, false, onNewer);
  }

  /**
   * One page of the channel's newest messages after sequence `after`: pull down from 0 (the
   * newest) bounded below by `after` + 1. Handed to `onNewer` and persisted; a full page whose
   * oldest is not `after` + 1 leaves out the messages between (more came than one page holds).
   */
  async catchUpNewest(channel: Channel, after: number, onNewer?: OnNewer): Promise<void> {
    const answer = await this.syncGetMessages(channel, {
      startMessageSeq: 0,
      endMessageSeq: after + 1,
      pullMode: PullMode.Down,
      limit: SYNC_PAGE_SIZE,
    });
    const page = answer.filter((m) => m.messageSeq > after);
    if (page.length === 0) return;
    const oldest = answer.reduce((low, m) => Math.min(low, m.messageSeq), Infinity);
    const leftOut = answer.length >= SYNC_PAGE_SIZE && oldest > after + 1;
    await this.showAndPersist(page, leftOut, onNewer);
  }

  /**
   * Hands a catch-up page to `onNewer` and persists it: a save that fails is logged and never
   * keeps the page from the screen.
   */
  private async showAndPersist(
    page: Message[],
    leftOut: boolean,
    onNewer?: OnNewer,
  ): Promise<void> {
    const saved = this.persistMessages(page).catch((error: unknown) =>
      this.log.warn("persistMessages failed", error),
    );
    onNewer?.(page, leftOut);
    await saved;
  }

  /**
   * Persists each message not marked deleted, one after another; a save that fails keeps none
   * of the others from the store, and the first failure rejects once every save was tried.
   */
  async persistMessages(messages: readonly Message[]): Promise<void> {
    let failure: { error: unknown } | undefined;
    for (const m of messages) {
      if (m.isDeleted) continue;
      try {
        await this.deps.persistMessage(m);
      } catch (error) {
        failure ??= { error };
      }
    }
    if (failure) throw failure.error;
  }
}
