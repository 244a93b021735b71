// The base of all message contents and the common JSON keys every content carries.

import { isRecord, stringifyJSON, parseJSON } from "../../lib/json";
import { nestsBeyondLosslessReading } from "../../lib/lossless_parse";
import { fail, ok, type Result } from "../../lib/result";
import { utf8Decode, utf8Encode } from "../../lib/utf8";
import { has, id, idValue, num, str, strings, type JSONObject } from "./json_fields";

export class Mention {
  all = false;
  uids: string[] = [];
}

export class Reply {
  messageID = "";
  messageSeq = 0;
  fromUID = "";
  fromName = "";
  rootMessageID = "";
  content: MessageContent | undefined;
}

/** Gives a content object for a content type (the content registry). */
export interface ContentSource {
  getMessageContent(type: number): MessageContent;
}

/**
 * How deep a quoted or forwarded content may sit inside others (a quote of a merged forward
 * of merged forwards is three levels). Deeper ones are read as unknown content and no further,
 * so a payload nested thousands of levels deep costs its own message nothing but that and
 * cannot run the decoder off its stack. Real chains stop long before: each level is a person
 * forwarding or quoting a forward again.
 */
export const MAX_CONTENT_NESTING = 16;

/** The registry as the contents nested `depth` levels inside the one being read see it. */
class NestedSource implements ContentSource {
  constructor(
    readonly registry: ContentSource,
    readonly depth: number,
  ) {}

  getMessageContent(type: number): MessageContent {
    return this.registry.getMessageContent(type);
  }
}

/**
 * A content nested in the one read from `source` (a reply's quote, a forwarded message), made by
 * the registry for its `type`: `whole` reads the common keys (a quote's own quote, its mention)
 * besides the class's fields, `own` the class's fields only and keeps the object as
 * `contentObj`. Beyond the nesting limit it is unknown content that reads nothing below.
 */
export function decodeNestedContent(
  payload: JSONObject,
  source: ContentSource,
  read: "whole" | "own",
): MessageContent {
  const outer = source instanceof NestedSource ? source : undefined;
  const depth = (outer?.depth ?? 0) + 1;
  if (depth > MAX_CONTENT_NESTING) {
    const unknown = new UnknownContent();
    unknown.decodeJSON(payload);
    return unknown;
  }
  const inner = new NestedSource(outer?.registry ?? source, depth);
  const content = inner.getMessageContent(num(payload, "type"));
  if (read === "whole") {
    content.decodeObject(payload, inner);
  } else {
    content.decodeJSON(payload, inner);
    content.contentObj = payload;
  }
  return content;
}

/**
 * The registry that `decode` and `decodeObject` read nested contents with (a reply's quoted
 * content, forwarded messages) when the caller names none: the page's shared content registry,
 * which installs itself here (content_manager.ts). Until then nested contents stay undecoded.
 */
let sharedSource: ContentSource | undefined;

/** Installs the shared content registry; only the registry's own module calls this. */
export function installSharedContentSource(source: ContentSource): void {
  sharedSource = source;
}

/** The JSON object of a content as it travels: its own fields and its type. */
export function contentJSON(content: MessageContent): JSONObject {
  return { ...content.encodeJSON(), type: content.contentType };
}

export abstract class MessageContent {
  /** The type decoded or set; classes with a fixed type report that instead. */
  private decodedType = 0;
  private digestText: string | undefined;
  mention: Mention | undefined;
  reply: Reply | undefined;
  visibles: string[] = [];
  invisibles: string[] = [];
  /** The whole JSON object last decoded. */
  contentObj: JSONObject | undefined;
  /**
   * The JSON text last decoded, with the content's own object as it was then, kept where the
   * decoded object does not hold it whole (see `keepDecodedText`).
   */
  private decodedText: { text: string; own: JSONObject } | undefined;

  /** The fixed type of the class, or undefined when it reports the decoded one. */
  protected fixedType(): number | undefined {
    return undefined;
  }

  get contentType(): number {
    return this.fixedType() ?? this.decodedType;
  }

  set contentType(type: number) {
    this.decodedType = type;
  }

  /** The digest shown in the conversation list and in notifications. */
  get conversationDigest(): string {
    return this.digestText ?? "";
  }

  set conversationDigest(text: string) {
    this.digestText = text;
  }

  /** The class's own fields. */
  encodeJSON(): JSONObject {
    return {};
  }

  /** Reads the class's own fields. */
  decodeJSON(_obj: JSONObject, _source?: ContentSource): void {}

  /** Shown to `uid` unless `visibles` leaves it out or `invisibles` names it. */
  isVisiable(uid: string): boolean {
    return (
      (this.visibles.length === 0 || this.visibles.includes(uid)) &&
      (this.invisibles.length === 0 || !this.invisibles.includes(uid))
    );
  }

  /** The UTF-8 JSON of the content. */
  encode(): Uint8Array {
    return utf8Encode(this.encodeText());
  }

  /** The JSON text of the content (what `encode` gives in UTF-8). */
  encodeText(): string {
    return stringifyJSON(this.encodeObject());
  }

  /** The JSON object of the content as it travels, what `encodeText` writes: a new one. */
  encodeObject(): JSONObject {
    const obj: JSONObject = contentJSON(this);
    if (this.mention) {
      const mention: JSONObject = {};
      if (this.mention.all) mention.all = 1;
      if (this.mention.uids.length > 0) mention.uids = this.mention.uids;
      obj.mention = mention;
    }
    if (this.reply) obj.reply = encodeReply(this.reply);
    return obj;
  }

  /**
   * Reads the UTF-8 JSON of a content; malformed UTF-8 or JSON is a failure. Nested contents
   * come from `source`, by default the shared content registry.
   */
  decode(bytes: Uint8Array, source: ContentSource | undefined = sharedSource): Result<this> {
    const text = utf8Decode(bytes);
    if (!text.ok) return text;
    const parsed = parseJSON(text.value);
    if (!parsed.ok) return parsed;
    if (!isRecord(parsed.value)) return fail("content is not a JSON object");
    const read = readContent(this, parsed.value, source);
    if (!read.ok) return read;
    this.keepDecodedText(text.value);
    return ok(this);
  }

  /**
   * Keeps the JSON text the content was just decoded from where its object does not hold it
   * whole: a text nested deeper than numbers are read exactly, which writing the object back
   * would also need as many levels of recursion for.
   */
  keepDecodedText(text: string): void {
    if (!nestsBeyondLosslessReading(text)) return;
    try {
      this.decodedText = { text, own: this.encodeObject() };
    } catch {
      this.decodedText = undefined;
    }
  }

  /** The text kept by `keepDecodedText`, while the content's own object is as it was then. */
  textAsDecoded(): string | undefined {
    const kept = this.decodedText;
    if (!kept) return undefined;
    try {
      return sameJSON(this.encodeObject(), kept.own, 0) ? kept.text : undefined;
    } catch {
      return undefined;
    }
  }

  /** Fills the content from its decoded JSON object (nested contents as in `decode`). */
  decodeObject(obj: JSONObject, source: ContentSource | undefined = sharedSource): void {
    this.decodedText = undefined;
    this.contentObj = obj;
    this.contentType = num(obj, "type");
    const mention = obj.mention;
    if (mention && typeof mention === "object" && !Array.isArray(mention)) {
      const m = new Mention();
      m.all = num(mention as JSONObject, "all") === 1;
      m.uids = strings(mention as JSONObject, "uids");
      this.mention = m;
    }
    const reply = obj.reply;
    if (isRecord(reply)) this.reply = decodeReply(reply, source);
    this.visibles = stringsOr(obj, "visibles", this.visibles);
    this.invisibles = stringsOr(obj, "invisibles", this.invisibles);
    this.decodeJSON(obj, source);
  }
}

/**
 * Whether two values of a content's own object are the same: identical, or arrays and plain
 * objects of the same values (what the content holds from its decoded object is the same
 * object both times). Deeper than a content's own fields go counts as changed.
 */
function sameJSON(a: unknown, b: unknown, depth: number): boolean {
  if (Object.is(a, b)) return true;
  if (depth > 64 || typeof a !== "object" || typeof b !== "object" || a === null || b === null) {
    return false;
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    return a.every((item, i) => sameJSON(item, b[i], depth + 1));
  }
  if (!isPlainObject(a) || !isPlainObject(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  return keys.every((key) => Object.hasOwn(y, key) && sameJSON(x[key], y[key], depth + 1));
}

function isPlainObject(value: object): boolean {
  const proto: unknown = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** The texts of a key; without the key, `current` when it is empty already, else an empty list. */
function stringsOr(obj: JSONObject, key: string, current: string[]): string[] {
  if (Array.isArray(obj[key])) return strings(obj, key);
  return current.length === 0 ? current : [];
}

function encodeReply(reply: Reply): JSONObject {
  const obj: JSONObject = {
    message_id: idValue(reply.messageID),
    message_seq: reply.messageSeq,
    from_uid: reply.fromUID,
    from_name: reply.fromName,
  };
  if (reply.rootMessageID) obj.root_message_id = idValue(reply.rootMessageID);
  if (reply.content) obj.payload = reply.content.contentObj ?? contentJSON(reply.content);
  return obj;
}

function decodeReply(obj: JSONObject, source?: ContentSource): Reply {
  const reply = new Reply();
  reply.messageID = id(obj, "message_id");
  reply.messageSeq = num(obj, "message_seq");
  reply.fromUID = str(obj, "from_uid");
  reply.fromName = str(obj, "from_name");
  if (has(obj, "root_message_id")) reply.rootMessageID = id(obj, "root_message_id");
  const payload = obj.payload;
  if (source && isRecord(payload)) reply.content = decodeNestedContent(payload, source, "whole");
  return reply;
}

/**
 * Fills a content from its JSON object; whatever a class's reader throws on a peer's object is
 * that content's failure, given back, never thrown on.
 */
export function readContent(
  content: MessageContent,
  obj: JSONObject,
  source?: ContentSource,
): Result<void> {
  try {
    content.decodeObject(obj, source);
    return ok(undefined);
  } catch (error) {
    return fail(
      `content does not decode: ${error instanceof Error ? error.message : String(error)}`,
    );
  }
}

/** A content whose type this client does not know; the received type is kept. */
export class UnknownContent extends MessageContent {
  realContentType = 0;

  protected override fixedType(): number {
    return 0;
  }

  override get conversationDigest(): string {
    return "[未知消息]";
  }

  override decodeJSON(obj: JSONObject): void {
    this.realContentType = num(obj, "type");
  }
}

/** A content that may carry a local file to upload before it is sent. */
export abstract class MediaMessageContent extends MessageContent {
  /** The local file, only on the sending side. */
  file: Blob | undefined;
  remoteUrl = "";
  /** Where the file is shown from before it is uploaded. */
  localUrl = "";

  get url(): string {
    return this.remoteUrl || this.localUrl;
  }

  /** Setting the address records it as the remote one. */
  set url(value: string) {
    this.remoteUrl = value;
  }
}
