// One pinned message as this client keeps it per channel, and the merge of the service's
// synchronisation answer into the kept list.

import { isRecord } from "../lib/json";

export interface PinnedEntry {
  messageId: string;
  messageSeq: number;
  channelId: string;
  channelType: number;
  /** Milliseconds since 1970. */
  pinnedAt: number;
  version: number;
  /** The text of a text message, else the content's digest. */
  content: string;
  contentType: number;
  fromUID: string;
  /** Only on entries this client added itself. */
  pinnedByUID?: string;
  pinnedByName?: string;
}

type Obj = Record<string, unknown>;

/** The first of `keys` that the object has (not undefined or null). */
function field(obj: Obj, ...keys: string[]): unknown {
  for (const key of keys) if (obj[key] !== undefined && obj[key] !== null) return obj[key];
  return undefined;
}

/** An id as text: numbers (also big ones) and strings alike. */
export function idText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint") return String(value);
  return "";
}

function numberOf(value: unknown): number | undefined {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "bigint") return Number(value);
  if (typeof value === "string" && value.trim() !== "" && Number.isFinite(Number(value)))
    return Number(value);
  return undefined;
}

/** A pinning time: milliseconds, or a date text; `now` when neither. */
function timeOf(value: unknown, now: number): number {
  const n = numberOf(value);
  if (n !== undefined) return n;
  if (typeof value === "string") {
    const parsed = Date.parse(value);
    if (!Number.isNaN(parsed)) return parsed;
  }
  return now;
}

function deletedFlag(entry: Obj): boolean | undefined {
  const snake = entry.is_deleted;
  if (snake !== undefined && snake !== null) return numberOf(snake) === 1 || snake === true;
  const camel = entry.isDeleted;
  if (typeof camel === "boolean") return camel;
  if (camel !== undefined && camel !== null) return numberOf(camel) === 1;
  return undefined;
}

export interface SyncMerge {
  /** The answer's version, when it has one (to be stored). */
  version: number | undefined;
  /** The new list, or undefined when the kept list stays as it is. */
  entries: PinnedEntry[] | undefined;
}

/** Merges a synchronisation answer into the `stored` list. */
export function mergePinnedSync(
  stored: readonly PinnedEntry[],
  answer: unknown,
  now: number,
): SyncMerge {
  const body: Obj = isRecord(answer) ? answer : {};
  const version = numberOf(body.version);
  const list = Array.isArray(body.pinned_messages)
    ? body.pinned_messages
    : Array.isArray(body.pinnedMessages)
      ? body.pinnedMessages
      : [];
  if (list.length === 0) return { version, entries: undefined };

  const messages = (Array.isArray(body.messages) ? body.messages : []).filter(isRecord);
  const messageOf = (id: string) =>
    messages.find((m) => idText(field(m, "message_id", "messageId")) === id);
  const storedOf = (id: string) => stored.find((e) => e.messageId === id);

  const dropped = new Set<string>();
  const added: PinnedEntry[] = [];
  for (const raw of list.filter(isRecord)) {
    const id = idText(field(raw, "message_id", "messageId"));
    const deleted = deletedFlag(raw);
    if (deleted === true) {
      dropped.add(id);
      continue;
    }
    if (deleted !== false) continue;
    const entry: PinnedEntry = {
      messageId: id,
      messageSeq: numberOf(field(raw, "message_seq", "messageSeq")) ?? 0,
      channelId: idText(field(raw, "channel_id", "channelId")),
      channelType: numberOf(field(raw, "channel_type", "channelType")) ?? 0,
      pinnedAt: timeOf(field(raw, "created_at", "createdAt"), now),
      version: numberOf(raw.version) ?? version ?? 0,
      content: "",
      contentType: 1,
      fromUID: "",
    };
    const message = messageOf(id);
    const payload = message && isRecord(message.payload) ? message.payload : undefined;
    const text = payload && typeof payload.content === "string" ? payload.content : "";
    if (message && text) {
      entry.content = text;
      entry.contentType = numberOf(payload?.type) ?? 1;
      entry.fromUID = idText(message.from_uid);
    } else {
      const kept = storedOf(id);
      if (kept) {
        entry.content = kept.content;
        entry.contentType = kept.contentType || 1;
        entry.fromUID = kept.fromUID;
      } else if (message) {
        // no text to show: the bar still names the kind of message and its sender
        entry.contentType = numberOf(payload?.type) ?? 1;
        entry.fromUID = idText(message.from_uid);
      }
    }
    added.push(entry);
  }
  const addedIds = new Set(added.map((e) => e.messageId));
  const entries = [
    ...stored.filter((e) => !dropped.has(e.messageId) && !addedIds.has(e.messageId)),
    ...added,
  ];
  return { version, entries };
}
