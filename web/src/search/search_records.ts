// The records of a global-search answer, read defensively from the service's JSON.

import { isSystemMessage } from "../im/model/content_type";
import type { MessageContent } from "../im/model/message_content";

export interface SearchChannel {
  channel_id: string;
  channel_type: number;
  channel_name: string;
  channel_remark: string;
}

export interface SearchMessage {
  message_idstr: string;
  message_seq: number;
  from_uid: string;
  /** Seconds. */
  timestamp: number;
  channel: SearchChannel;
  payload: Record<string, unknown>;
  /** The payload decoded into its content (undefined when it could not be). */
  content: MessageContent | undefined;
}

export interface SearchResult {
  friends: SearchChannel[];
  groups: SearchChannel[];
  messages: SearchMessage[];
}

type Json = Record<string, unknown>;

function isRecord(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);

/** A channel record; a non-empty remark replaces the name. */
export function readChannel(value: unknown): SearchChannel {
  const r = isRecord(value) ? value : {};
  const remark = text(r.channel_remark);
  return {
    channel_id: text(r.channel_id),
    channel_type: num(r.channel_type),
    channel_name: remark || text(r.channel_name),
    channel_remark: remark,
  };
}

export type ContentDecoder = (payload: Json) => MessageContent | undefined;

export function readMessage(value: unknown, decode: ContentDecoder): SearchMessage {
  const r = isRecord(value) ? value : {};
  const payload = isRecord(r.payload) ? r.payload : {};
  return {
    message_idstr: text(r.message_idstr) || text(r.message_id),
    message_seq: num(r.message_seq),
    from_uid: text(r.from_uid),
    timestamp: num(r.timestamp),
    channel: readChannel(r.channel),
    payload,
    content: decode(payload),
  };
}

export function readResult(answer: unknown, decode: ContentDecoder): SearchResult {
  const r = isRecord(answer) ? answer : {};
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  return {
    friends: list(r.friends).map(readChannel),
    groups: list(r.groups).map(readChannel),
    messages: list(r.messages).map((m) => readMessage(m, decode)),
  };
}

/** A message row's digest: the content's, else a text's, else a file's name, else unknown. */
export function messageDigest(message: SearchMessage): string {
  const type = num(message.payload.type);
  if (isSystemMessage(type)) return "[系统消息]";
  const digest = message.content?.conversationDigest;
  if (digest) return digest;
  if (type === 1 && typeof message.payload.content === "string") return message.payload.content;
  if (type === 8 && typeof message.payload.name === "string") return `[${message.payload.name}]`;
  return "[未知消息]";
}

/** The file fields of a file message's payload. */
export function fileOf(message: SearchMessage): { name: string; size: number; url: string } {
  const p = message.payload;
  return { name: text(p.name), size: num(p.size), url: text(p.url) };
}
