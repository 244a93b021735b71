// The chat service's REST records (snake_case JSON, read without loss) turned into the IM
// client's records. 64-bit ids become their exact decimal text. Nothing is fetched or stored.

import BigNumber from "bignumber.js";
import { serviceLogo } from "../../api/url";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Conversation, ConversationExtra } from "../../im/managers/conversation";
import { Reminder } from "../../im/managers/reminder";
import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../../im/model/channel";
import { num, str as text, type JSONObject } from "../../im/model/json_fields";
import { Message, MessageExtra } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import { MessageStatus } from "../../im/model/message_status";
import { Setting } from "../../im/proto/setting";
import { isRecord, stringifyJSON } from "../../lib/json";
import { utf8Encode } from "../../lib/utf8";
import type { ContentRegistry } from "../../im/port";

/** The exact decimal text of an integer id given as a number, a bigint or a text; else "". */
export function decimalId(value: unknown): string {
  if (typeof value !== "number" && typeof value !== "bigint" && typeof value !== "string") {
    return "";
  }
  if (value === "") return "";
  try {
    const n = new BigNumber(typeof value === "bigint" ? value.toString() : value);
    return n.isFinite() ? n.integerValue(BigNumber.ROUND_DOWN).toFixed() : "";
  } catch {
    return "";
  }
}

function obj(value: unknown): JSONObject {
  return isRecord(value) ? value : {};
}

function one(record: JSONObject, key: string): boolean {
  return num(record, key) === 1;
}

function channelOf(record: JSONObject): Channel {
  return new Channel(text(record, "channel_id"), num(record, "channel_type"));
}

const IDENTITY_ICONS: Record<string, { icon: string; width: string; height: string }> = {
  system: { icon: "./identity_icon/official.png", width: "18px", height: "18px" },
  customerService: { icon: "./identity_icon/official.png", width: "18px", height: "18px" },
  visitor: { icon: "./identity_icon/visitor.png", width: "48px", height: "24px" },
};

/** Sets the identity icon of a person's organisation data from its category. */
export function applyIdentityIcon(orgData: JSONObject, category: unknown): void {
  const icon = typeof category === "string" ? IDENTITY_ICONS[category] : undefined;
  if (!icon) return;
  orgData.identityIcon = icon.icon;
  orgData.identitySize = { width: icon.width, height: icon.height };
}

export class Convert {
  constructor(private readonly contents: ContentRegistry) {}

  toConversation(record: JSONObject): Conversation {
    const c = new Conversation();
    c.channel = channelOf(record);
    c.unread = num(record, "unread");
    c.timestamp = num(record, "timestamp");
    const recents = record.recents;
    if (Array.isArray(recents) && recents.length > 0)
      c.lastMessage = this.toMessage(obj(recents[0]));
    c.extra.top = num(record, "stick");
    if (isRecord(record.extra)) c.remoteExtra = this.toConversationExtra(c.channel, record.extra);
    return c;
  }

  toConversationExtra(channel: Channel, record: JSONObject): ConversationExtra {
    const e = new ConversationExtra(channel);
    e.browseTo = num(record, "browse_to");
    e.keepMessageSeq = num(record, "keep_message_seq");
    e.keepOffsetY = num(record, "keep_offset_y");
    e.draft = text(record, "draft");
    e.version = num(record, "version");
    return e;
  }

  toReminder(record: JSONObject): Reminder {
    const r = new Reminder();
    r.channel = channelOf(record);
    r.messageID = decimalId(record.message_id);
    r.messageSeq = num(record, "message_seq");
    r.reminderID = num(record, "id");
    r.reminderType = num(record, "reminder_type");
    r.text = text(record, "text");
    r.data = record.data;
    r.isLocate = one(record, "is_locate");
    r.version = num(record, "version");
    r.done = one(record, "done");
    return r;
  }

  toMessage(record: JSONObject): Message {
    const m = new Message();
    m.messageID = text(record, "message_idstr") || decimalId(record.message_id);
    m.header.reddot = num(obj(record.header), "red_dot") === 1;
    if (record.setting !== undefined && record.setting !== null) {
      m.setting = Setting.fromUint8(num(record, "setting"));
    }
    m.remoteExtra.revoke = one(record, "revoke");
    if (isRecord(record.message_extra)) m.remoteExtra = this.toMessageExtra(record.message_extra);
    if (record.client_seq !== undefined) m.clientSeq = num(record, "client_seq");
    m.channel = channelOf(record);
    m.messageSeq = num(record, "message_seq");
    m.clientMsgNo = text(record, "client_msg_no");
    m.fromUID = text(record, "from_uid");
    m.timestamp = num(record, "timestamp");
    m.status = MessageStatus.Normal;
    const payload = isRecord(record.payload) ? record.payload : undefined;
    m.content = this.decodeContent(payload ? num(payload, "type") : 0, payload);
    m.isDeleted = one(record, "is_deleted");
    return m;
  }

  toMessageExtra(record: JSONObject): MessageExtra {
    const e = new MessageExtra();
    e.messageID = text(record, "message_id_str") || decimalId(record.message_id);
    e.messageSeq = num(record, "message_seq");
    e.readed = one(record, "readed");
    const readedAt = num(record, "readed_at");
    if (readedAt > 0) e.readedAt = new Date(readedAt);
    e.revoke = one(record, "revoke");
    if (typeof record.revoker === "string") e.revoker = record.revoker;
    e.readedCount = num(record, "readed_count");
    e.unreadCount = num(record, "unread_count");
    e.extraVersion = num(record, "extra_version");
    e.editedAt = num(record, "edited_at");
    const edit = record.content_edit;
    if (edit !== undefined && edit !== null) {
      const json = typeof edit === "string" ? edit : stringifyJSON(edit);
      const bytes = utf8Encode(json);
      const editObj = isRecord(edit) ? edit : undefined;
      const type = editObj ? num(editObj, "type") : typeFromJSONText(json);
      const content = this.contents.getMessageContent(type);
      content.decode(bytes, this.contents);
      e.contentEdit = content;
      e.contentEditData = bytes;
      e.isEdit = true;
    }
    return e;
  }

  userToChannelInfo(user: JSONObject): ChannelInfo {
    const uid = text(user, "uid");
    const info = baseChannelInfo(user, new Channel(uid, ChannelTypePerson));
    info.logo = serviceLogo(info.logo, info.channel);
    applyIdentityIcon(info.orgData, user.category);
    return info;
  }

  groupToChannelInfo(group: JSONObject): ChannelInfo {
    const groupNo = text(group, "group_no");
    const info = baseChannelInfo(group, new Channel(groupNo, ChannelTypeGroup));
    info.orgData.forbidden = group.forbidden;
    info.orgData.invite = group.invite;
    info.orgData.forbiddenAddFriend = group.forbidden_add_friend;
    info.orgData.save = group.save;
    info.logo = serviceLogo(info.logo, info.channel);
    return info;
  }

  private decodeContent(type: number, payload: JSONObject | undefined): MessageContent {
    const content = this.contents.getMessageContent(type);
    if (payload) content.decode(utf8Encode(stringifyJSON(payload)), this.contents);
    return content;
  }
}

function typeFromJSONText(json: string): number {
  try {
    const parsed: unknown = JSON.parse(json);
    return isRecord(parsed) && typeof parsed.type === "number" ? parsed.type : 0;
  } catch {
    return 0;
  }
}

function baseChannelInfo(record: JSONObject, channel: Channel): ChannelInfo {
  const info = new ChannelInfo();
  info.channel = channel;
  info.title = text(record, "name");
  info.mute = one(record, "mute");
  info.top = one(record, "top");
  info.online = one(record, "online");
  info.lastOffline = num(record, "last_offline");
  info.logo = text(record, "logo");
  const remark = text(record, "remark");
  info.orgData = {
    ...obj(record.extra),
    ...record,
    remark,
    displayName: remark || info.title,
    shortNo: text(record, "short_no"),
  };
  return info;
}
