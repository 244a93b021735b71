// Conversions between the IM client's messages and the store's records. A message's content
// travels as its JSON payload; a revoke survives a restart through the `_revoke` and `_revoker`
// payload keys. Those keys are this device's own record of the message: whatever a sender put
// under them is dropped before the message's own revoke state is written, and a content read
// back from the store carries them no further. A content nested too deep for its object to hold
// it whole is stored as the text it came in, while it is unchanged. A content of a type this
// client has no class for keeps the type it came with (it writes none of its own).

import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { MessageContentType } from "../../im/model/content_type";
import { MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { MessageContent, UnknownContent } from "../../im/model/message_content";
import { MessageStatus } from "../../im/model/message_status";
import { isRecord, parseJSON, plainJSON, stringifyJSON, stringifyPlainJSON } from "../../lib/json";
import { consoleLogger, type Logger } from "../../lib/log";
import { objectMembers, type MemberSpan } from "../../lib/json_scan";
import { utf8Encode } from "../../lib/utf8";
import type { StoredMessage } from "../../data/media_cache";
import type { ChannelInfoCache, ContentRegistry } from "../../im/port";
import { StoreStatus, type CachedMessage, type MessageRow, type SaveMessageInput } from "./records";

/** The store's conversation key: channel type, "_", channel id. */
export function channelToConvId(channel: Channel): string {
  return `${channel.channelType}_${channel.channelID}`;
}

/**
 * Normal is stored as sent; a failed send (and OnlySave) as failed, so that saving a failed
 * message again never turns its row back into a send under way; every other status as sending.
 */
export function toStoreStatus(status: number): number {
  if (status === MessageStatus.Normal) return StoreStatus.sent;
  if (status === MessageStatus.Fail || status === MessageStatus.OnlySave) return StoreStatus.failed;
  return StoreStatus.sending;
}

/**
 * A stored failure (a failed upload, or a send the restart found stale) reads back as Fail, so
 * the message shows its failed mark and can be sent again; anything else as Normal.
 */
export function fromStoreStatus(stored: number): MessageStatus {
  return stored === StoreStatus.failed ? MessageStatus.Fail : MessageStatus.Normal;
}

function personTitle(cache: ChannelInfoCache, uid: string): string | null {
  const title = cache.getChannelInfo(new Channel(uid, ChannelTypePerson))?.title;
  return title ? title : null;
}

function textOf(value: unknown): string | null {
  return typeof value === "string" && value ? value : null;
}

/** The object without the payload keys that hold this device's own state of a message. */
function withoutLocalState<T extends Record<string, unknown>>(obj: T): T {
  if (!Object.hasOwn(obj, "_revoke") && !Object.hasOwn(obj, "_revoker")) return obj;
  const copy: Record<string, unknown> = { ...obj };
  delete copy._revoke;
  delete copy._revoker;
  return copy as T;
}

/**
 * The content's JSON over the object it was decoded from, plus the revoke keys; the text it was
 * decoded from where the content keeps it and has not changed since.
 */
function payloadOf(message: Message): string | null {
  const asDecoded = message.content.textAsDecoded();
  const kept = asDecoded === undefined ? undefined : withOwnRevokeKeys(asDecoded, message);
  if (kept !== undefined) return kept;
  try {
    const content = message.content;
    const base = content.contentObj;
    // The content's object stands for its JSON text read back where writing and reading it
    // changes nothing; its keys without a value are left out, as the text leaves them out.
    const own =
      content.encodeText === MessageContent.prototype.encodeText
        ? content.encodeObject()
        : undefined;
    const ownKind = own ? plainJSON(own) : "other";
    const baseKind = base ? plainJSON(base) : "plain";
    if (!own || ownKind === "other" || baseKind === "other") return payloadThroughText(message);
    const obj: Record<string, unknown> = base ? { ...base } : {};
    for (const key of Object.keys(own)) if (own[key] !== undefined) obj[key] = own[key];
    keepReceivedType(content, obj);
    addRevoke(message, obj);
    return stringifyPlainJSON(
      obj,
      ownKind === "bigint" || baseKind === "bigint" ? "bigint" : "plain",
    );
  } catch {
    return null;
  }
}

/** `payloadOf` through the content's JSON text. */
function payloadThroughText(message: Message): string | null {
  const parsed = parseJSON(message.content.encodeText());
  if (!parsed.ok || !isRecord(parsed.value)) return null;
  const base = message.content.contentObj;
  const obj = base ? { ...base, ...parsed.value } : parsed.value;
  keepReceivedType(message.content, obj);
  addRevoke(message, obj);
  return stringifyJSON(obj);
}

/**
 * A content of a type this client has no class for writes the type 0: the stored payload keeps
 * the type it was received with, so that it reads back as that type.
 */
function keepReceivedType(content: MessageContent, obj: Record<string, unknown>): void {
  const received = content.contentObj?.type;
  if (content instanceof UnknownContent && typeof received === "number") obj.type = received;
}

/**
 * An object's JSON text with the revoke keys of the message's own state in place of any it has;
 * the text itself when it has none and the message is not revoked. Undefined when the text is
 * not one object.
 */
function withOwnRevokeKeys(text: string, message: Message): string | undefined {
  const members = objectMembers(text);
  if (!members) return undefined;
  const isLocal = (m: MemberSpan) => m.key === "_revoke" || m.key === "_revoker";
  if (!members.some(isLocal) && !message.remoteExtra.revoke) return text;
  const kept = members.filter((m) => !isLocal(m)).map((m) => text.slice(m.start, m.end));
  if (message.remoteExtra.revoke) {
    kept.push(`"_revoke":true`, `"_revoker":${JSON.stringify(message.remoteExtra.revoker)}`);
  }
  return `{${kept.join(",")}}`;
}

/** Sets the revoke keys from the message's own state, whatever the sender put there. */
function addRevoke(message: Message, obj: Record<string, unknown>): void {
  delete obj._revoke;
  delete obj._revoker;
  if (!message.remoteExtra.revoke) return;
  obj._revoke = true;
  obj._revoker = message.remoteExtra.revoker;
}

function imageURLOf(message: Message): string | null {
  if (message.contentType !== MessageContentType.image) return null;
  const content = message.content as { url?: unknown; remoteUrl?: unknown };
  return textOf(content.url) ?? textOf(content.remoteUrl);
}

export function messageToSaveInput(message: Message, cache: ChannelInfoCache): SaveMessageInput {
  const content = message.content as { content?: unknown };
  return {
    id: message.messageID || message.clientMsgNo,
    conversation_id: channelToConvId(message.channel),
    sender_id: message.fromUID,
    sender_name: personTitle(cache, message.fromUID),
    content: message.content.conversationDigest || textOf(content.content) || "",
    msg_type: message.contentType === MessageContentType.image ? "image" : "text",
    image_url: imageURLOf(message),
    local_path: null,
    thumb_path: null,
    media_status: null,
    created_at: Math.floor(message.timestamp),
    client_msg_no: message.clientMsgNo || null,
    message_seq: message.messageSeq > 0 ? message.messageSeq : null,
    status: toStoreStatus(message.status),
    payload: payloadOf(message),
  };
}

export function toCachedMessage(input: SaveMessageInput): CachedMessage {
  return {
    id: input.id,
    conversation_id: input.conversation_id,
    sender_id: input.sender_id,
    sender_name: input.sender_name,
    content: input.content,
    type: input.msg_type,
    image_url: input.image_url,
    local_path: input.local_path,
    thumb_path: input.thumb_path,
    media_status: input.media_status,
    created_at: input.created_at,
    client_msg_no: input.client_msg_no,
    message_seq: input.message_seq,
    status: input.status,
  };
}

export interface CachedToMessageContext extends ChannelInfoCache, ContentRegistry {}

const conversionLog = consoleLogger("[ConversationProvider]");

function parsedPayload(payload: string): Record<string, unknown> {
  const parsed = parseJSON(payload);
  if (!parsed.ok) throw new Error(parsed.error);
  if (!isRecord(parsed.value)) throw new Error("payload is not a JSON object");
  return parsed.value;
}

/** A message of the IM client from a stored row; nothing when the row cannot be read. */
export function cachedToMessage(
  row: MessageRow,
  channel: Channel,
  im: CachedToMessageContext,
  log: Logger = conversionLog,
): StoredMessage | undefined {
  try {
    const m: StoredMessage = new Message();
    m.messageID = row.id;
    m.clientMsgNo = row.client_msg_no || row.id;
    m.fromUID = row.sender_id;
    m.channel = channel;
    m.messageSeq = row.message_seq ?? 0;
    m.timestamp = row.created_at;

    const payload = row.payload ? parsedPayload(row.payload) : undefined;
    if (payload) {
      const type = typeof payload.type === "number" ? payload.type : 1;
      const content = im.getMessageContent(type);
      const decoded = content.decode(utf8Encode(row.payload ?? ""), im);
      if (!decoded.ok) throw new Error(decoded.error);
      // the revoke keys are read into the message below; its content is what the sender sent
      if (content.contentObj) content.contentObj = withoutLocalState(content.contentObj);
      m.content = content;
    } else {
      const text = new MessageText();
      const decoded = text.decode(utf8Encode(stringifyJSON({ type: 1, content: row.content })));
      if (!decoded.ok) throw new Error(decoded.error);
      m.content = text;
    }
    m.status = fromStoreStatus(row.status);

    if (payload && payload._revoke) {
      m.remoteExtra.revoke = true;
      m.remoteExtra.revoker = typeof payload._revoker === "string" ? payload._revoker : "";
    }
    if (row.sender_name && row.sender_id) {
      const person = new Channel(row.sender_id, ChannelTypePerson);
      if (!im.getChannelInfo(person)?.title) {
        const info = new ChannelInfo();
        info.channel = person;
        info.title = row.sender_name;
        info.orgData = { displayName: row.sender_name };
        im.setChannleInfoForCache(info);
      }
    }
    if (row.local_path || row.thumb_path || row.media_status) {
      m.__mediaCache = {
        localPath: row.local_path,
        thumbPath: row.thumb_path,
        mediaStatus: row.media_status,
      };
    }
    return m;
  } catch (error) {
    log.warn("cachedToMessage failed for", row.id, error);
    return undefined;
  }
}
