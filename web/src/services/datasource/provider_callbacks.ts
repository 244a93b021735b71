// The IM client's provider callbacks filled from the REST API and, in the desktop program, the
// per-user store: channel information, members, the conversation list (store first, corrected
// from the server), extras, reminders, read reports and the media upload task.

import { apiPath, serviceLogo } from "../../api/url";
import type { Provider } from "../../im/config";
import { ChannelInfo, type Subscriber } from "../../im/managers/channel_info";
import { Conversation, type ConversationExtra } from "../../im/managers/conversation";
import type { ConversationRequest } from "../../im/managers/conversation_watch";
import type { Reminder } from "../../im/managers/reminder";
import {
  Channel,
  ChannelTypeGroup,
  ChannelTypeLive,
  ChannelTypePerson,
} from "../../im/model/channel";
import { idValue, str as text } from "../../im/model/json_fields";
import { Message } from "../../im/model/message";
import { stringifyJSON } from "../../lib/json";
import { consoleLogger, type Logger } from "../../lib/log";
import { utf8Encode } from "../../lib/utf8";
import type { CacheService } from "../cache/cache_service";
import { channelToConvId } from "../cache/conversions";
import type { ChannelInfoRow, ConversationRow, SaveConversationInput } from "../cache/records";
import { applyIdentityIcon, type Convert } from "../convert/convert";
import type { ImPort } from "../../im/port";
import type { AppPort } from "./app_port";
import type { ConversationProvider } from "./conversation_provider";
import { HeldSwitches, type ChannelSwitch } from "./held_switches";
import { changedAvatars, notifyAvatarChanged, sortByRole, toSubscriber } from "./members";
import { asList, asRecord, nowSeconds, type RestClient } from "./rest";
import { channelInfoInput, storedChannelInfo } from "./stored_channel_info";

type StoreOps = Pick<
  CacheService,
  "saveChannelInfo" | "saveConversation" | "getAllChannelInfos" | "getAllConversations"
>;

export interface ProviderCallbackDeps {
  rest: RestClient;
  store: StoreOps;
  im: ImPort;
  app: AppPort;
  convert: Convert;
  conversations: ConversationProvider;
  /** The upload task of a media message. */
  uploadTask: (message: Message) => ReturnType<NonNullable<Provider["messageUploadTaskCallback"]>>;
  logger?: Logger;
}

export class ProviderCallbacks {
  private readonly log: Logger;
  /** The cached information this page made from stored rows, until the service's replaces it. */
  private readonly fromStore = new WeakSet<ChannelInfo>();
  /** The user's switches against answers made before them. */
  private readonly switches = new HeldSwitches();

  constructor(private readonly deps: ProviderCallbackDeps) {
    this.log = deps.logger ?? consoleLogger("[DataSource]");
  }

  /** Fills the IM client's provider. */
  install(provider: Provider): void {
    provider.channelInfoCallback = (channel) => this.channelInfo(channel);
    provider.syncSubscribersCallback = (channel, version) => this.syncSubscribers(channel, version);
    provider.messageUploadTaskCallback = (message) => this.deps.uploadTask(message);
    provider.syncConversationsCallback = (_options, request) => this.syncConversations(request);
    provider.syncConversationExtrasCallback = (version) => this.syncConversationExtras(version);
    provider.syncMessageExtraCallback = (channel, extraVersion, limit) =>
      this.deps.conversations.syncMessageExtras(channel, extraVersion, limit);
    provider.syncRemindersCallback = (version, channelIDs) =>
      this.syncReminders(version, channelIDs);
    provider.reminderDoneCallback = (ids) => this.reminderDone(ids);
    provider.messageReadedCallback = (channel, messages) => this.messageReaded(channel, messages);
  }

  async channelInfo(channel: Channel): Promise<ChannelInfo> {
    if (channel.channelType === ChannelTypeLive) {
      const info = new ChannelInfo();
      info.channel = channel;
      info.title = "房间 " + channel.channelID;
      return info;
    }
    const asked = this.switches.ask();
    try {
      const answer = asRecord(
        await this.deps.rest.get(apiPath`channels/${channel.channelID}/${channel.channelType}`),
      );
      const info = channelInfoOf(answer, channel);
      this.switches.applyUnseen(info, asked.at);
      if (this.deps.app.isDesktop()) {
        this.saveChannelInfo(info, nowSeconds());
      }
      return info;
    } finally {
      asked.done();
    }
  }

  async syncSubscribers(channel: Channel, version: number): Promise<Subscriber[]> {
    if (channel.channelType === ChannelTypeLive) return [];
    const answer = await this.deps.rest.get(
      apiPath`groups/${channel.channelID}/membersync?version=${version}&limit=10000`,
    );
    const records = asList(answer);
    const members = sortByRole(records.map((r) => toSubscriber(r, channel, this.deps.app)));
    notifyAvatarChanged(changedAvatars(records, this.deps.app), this.deps.im);
    return members;
  }

  /** The conversation list: the stored one at once, corrected when the server answers. */
  async syncConversations(request?: ConversationRequest): Promise<Conversation[]> {
    if (!this.deps.app.isDesktop()) return this.syncConversationsFromAPI(request);
    await this.cacheStoredChannelInfo();
    const rows = await this.deps.store.getAllConversations().catch((): ConversationRow[] => []);
    if (rows.length === 0) return this.syncConversationsFromAPI(request);
    const stored = rows.map((row) => this.storedConversation(row));
    // a list taken again (each reconnect) keeps the extras it had until the server answers
    for (const c of stored) {
      const held = this.deps.im.findConversation(c.channel);
      if (held) c.remoteExtra = held.remoteExtra;
    }
    for (const c of stored) this.deps.conversations.dropCleared(c);
    // the stored counts are the last server list's: the list's own are newer
    request?.answerFromStore();
    void this.deps.im
      .mergeConversations((merging) => this.syncConversationsFromAPI(merging))
      .then((merged) => {
        if (!merged.ok) consoleLogger("[ConvCache]").warn("background sync failed", merged.error);
      });
    return stored;
  }

  /**
   * The server's list. Its channels' information replaces what the cache has only from the
   * store, and is stored; a switch the user made while it was on its way is put on it again (the
   * list may have been made before the switch), the pin on its conversation too. A conversation
   * closed while the answer was on its way (`request`) is not stored again, also when a new
   * message brought it back since (the answer's copy holds what was closed).
   */
  async syncConversationsFromAPI(request?: ConversationRequest): Promise<Conversation[]> {
    const asked = this.switches.ask();
    try {
      return await this.conversationsFromAPI(asked.at, request);
    } finally {
      asked.done();
    }
  }

  private async conversationsFromAPI(
    askedAt: number,
    request: ConversationRequest | undefined,
  ): Promise<Conversation[]> {
    const { rest, convert, im, app } = this.deps;
    const answer = await rest.post("conversation/sync", { msg_count: 1 });
    if (answer === undefined || answer === null || answer === "") return [];
    const body = asRecord(answer);
    // a record without a channel would be a blank row, and stored as one
    const conversations = asList(body.conversations)
      .map((r) => convert.toConversation(r))
      .filter((c) => c.channel.channelID !== "" && c.channel.channelType > 0);
    for (const c of conversations) {
      this.deps.conversations.dropCleared(c);
      for (const change of this.switches.unseen(c.channel, askedAt)) {
        if (change.field === "top") c.extra.top = change.value === 1 ? 1 : 0;
      }
    }
    const now = nowSeconds();
    const infos = [
      ...asList(body.users).map((u) => convert.userToChannelInfo(u)),
      ...asList(body.groups).map((g) => convert.groupToChannelInfo(g)),
    ];
    for (const info of infos) {
      this.switches.applyUnseen(info, askedAt);
      const cached = im.getChannelInfo(info.channel);
      if (!cached || this.fromStore.has(cached)) im.setChannleInfoForCache(info);
      if (app.isDesktop()) this.saveChannelInfo(info, now);
    }
    if (app.isDesktop()) {
      for (const c of conversations) {
        if (request?.closedSince(c.channel)) continue;
        this.deps.store
          .saveConversation(conversationInput(c, now))
          .catch((error: unknown) => this.log.warn("saveConversation failed", error));
      }
    }
    return conversations;
  }

  /** The user changed the channel's cached information on this page: the store keeps it so. */
  keepChannelInfo(info: ChannelInfo): void {
    if (this.deps.app.isDesktop()) this.saveChannelInfo(info, nowSeconds());
  }

  /**
   * The user switched a setting of `channel` (already applied to its cached information): no
   * answer about the channel asked for before the switch's request is answered undoes it. Gives
   * the end, to call with the request's outcome (`kept` false: refused, the old value is back).
   */
  holdSwitch(channel: Channel, change: ChannelSwitch): (kept: boolean) => void {
    return this.switches.hold(channel, change);
  }

  async syncConversationExtras(version: number): Promise<ConversationExtra[]> {
    const answer = await this.deps.rest.post("conversation/extra/sync", { version });
    return asList(answer).map((r) =>
      this.deps.convert.toConversationExtra(
        new Channel(text(r, "channel_id"), typeof r.channel_type === "number" ? r.channel_type : 0),
        r,
      ),
    );
  }

  /** The reminders newer than `version` of the given group channels, else of the list's groups. */
  async syncReminders(version: number, channelIDs?: string[]): Promise<Reminder[]> {
    const groups =
      channelIDs ??
      this.deps.im
        .conversations()
        .filter((c) => c.channel.channelType === ChannelTypeGroup)
        .map((c) => c.channel.channelID);
    const answer = await this.deps.rest.post("message/reminder/sync", {
      version,
      limit: 100,
      channel_ids: groups,
    });
    return asList(answer).map((r) => this.deps.convert.toReminder(r));
  }

  async reminderDone(ids: number[]): Promise<void> {
    await this.deps.rest.post("message/reminder/done", ids);
  }

  async messageReaded(channel: Channel, messages: Message[]): Promise<void> {
    try {
      await this.deps.rest.post("message/readed", {
        channel_id: channel.channelID,
        channel_type: channel.channelType,
        message_ids: messages.map((m) => idValue(m.messageID)),
      });
    } catch (error) {
      this.log.warn("消息已读未读上报失败！", error);
    }
  }

  private saveChannelInfo(info: ChannelInfo, updatedAt: number): void {
    this.deps.store
      .saveChannelInfo(channelInfoInput(info, updatedAt))
      .catch((error: unknown) => this.log.warn("saveChannelInfo failed", error));
  }

  /**
   * Puts every stored channel information the IM client's cache lacks into it (desktop program;
   * a failed read puts none): the session does so before the link connects, the list at each
   * synchronisation.
   */
  async cacheStoredChannelInfo(): Promise<void> {
    if (!this.deps.app.isDesktop()) return;
    const infos = await this.deps.store.getAllChannelInfos().catch((): ChannelInfoRow[] => []);
    for (const row of infos) this.cacheStoredRow(row);
  }

  private cacheStoredRow(row: ChannelInfoRow): void {
    const channel = new Channel(row.channel_id, row.channel_type);
    if (this.deps.im.getChannelInfo(channel)) return;
    const info = storedChannelInfo(row);
    if (!info) return;
    this.fromStore.add(info);
    this.deps.im.setChannleInfoForCache(info);
  }

  private storedConversation(row: ConversationRow): Conversation {
    const c = new Conversation();
    c.channel = new Channel(row.channel_id, row.channel_type);
    c.unread = row.unread_count;
    c.timestamp = row.last_message_timestamp ?? 0;
    if (row.last_message_content) {
      const m = new Message();
      m.channel = c.channel;
      m.messageID = row.last_message_id ?? "";
      m.messageSeq = row.last_message_seq ?? 0;
      m.timestamp = row.last_message_timestamp ?? 0;
      m.fromUID = row.last_message_from_uid ?? "";
      m.content = this.deps.im.getMessageContent(row.last_message_type ?? 1);
      m.content.decode(utf8Encode(row.last_message_content), this.deps.im);
      c.lastMessage = m;
    }
    return c;
  }
}

/** Channel information from `channels/{id}/{type}`. */
export function channelInfoOf(answer: Record<string, unknown>, asked: Channel): ChannelInfo {
  const info = new ChannelInfo();
  const ch = asRecord(answer.channel);
  const id = text(ch, "channel_id") || asked.channelID;
  const type = typeof ch.channel_type === "number" ? ch.channel_type : asked.channelType;
  info.channel = new Channel(id, type);
  info.title = text(answer, "name");
  info.mute = answer.mute === 1;
  info.top = answer.stick === 1;
  info.online = answer.online === 1;
  info.lastOffline = typeof answer.last_offline === "number" ? answer.last_offline : 0;
  info.logo = serviceLogo(text(answer, "logo"), info.channel);
  const extra = asRecord(answer.extra);
  const remark = text(answer, "remark");
  const orgData: Record<string, unknown> = { ...extra, remark, displayName: remark || info.title };
  for (const key of [
    "receipt",
    "robot",
    "status",
    "follow",
    "category",
    "be_deleted",
    "be_blacklist",
    "notice",
  ]) {
    orgData[key] = answer[key];
  }
  if (type === ChannelTypePerson) {
    orgData.shortNo = text(extra, "short_no");
  } else if (type === ChannelTypeGroup) {
    orgData.forbidden = answer.forbidden;
    orgData.invite = answer.invite;
    orgData.save = answer.save;
    orgData.forbiddenAddFriend = extra.forbidden_add_friend;
  }
  applyIdentityIcon(orgData, answer.category);
  info.orgData = orgData;
  return info;
}

function lastMessageContent(message: Message): string {
  try {
    const type = message.content.contentType;
    const obj: Record<string, unknown> = { type, ...message.content.encodeJSON() };
    obj.type = type;
    const json = stringifyJSON(obj);
    if (json && json !== "{}") return json;
  } catch {
    // falls back to the digest below
  }
  return message.content.conversationDigest;
}

/** The store's record of a conversation from the server. */
export function conversationInput(c: Conversation, now: number): SaveConversationInput {
  const last = c.lastMessage;
  return {
    id: channelToConvId(c.channel),
    channel_id: c.channel.channelID,
    channel_type: c.channel.channelType,
    last_message_id: last ? last.messageID : null,
    last_message_seq: last ? last.messageSeq : null,
    last_message_content: last ? lastMessageContent(last) : null,
    last_message_timestamp: last ? Math.floor(last.timestamp) : null,
    last_message_from_uid: last ? last.fromUID : null,
    last_message_type: last ? last.contentType : null,
    unread_count: c.unread || 0,
    updated_at: last?.timestamp ? Math.floor(last.timestamp) : now,
  };
}
