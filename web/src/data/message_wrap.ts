// What the message list and the cells show of one message: its order in the list, its day,
// its place in a run of bubbles by the same sender and its text parts.

import { Channel, ChannelTypePerson } from "../im/model/channel";
import { MessageContentType } from "../im/model/content_type";
import type { Message } from "../im/model/message";
import type { MessageContent } from "../im/model/message_content";
import { MessageStatus } from "../im/model/message_status";
import { mediaCacheOf } from "./media_cache";
import { MessageReasonCode, OrderFactor } from "./constants";
import { messageParts, shownText, type Part, type TextMask } from "./text_parts";
import { wrapContext, type WrapContext } from "./wrap_context";

export const BubblePosition = { unknown: 0, first: 1, middle: 2, last: 3, single: 4 } as const;
export type BubblePosition = (typeof BubblePosition)[keyof typeof BubblePosition];

/** Where a message's media lie in the cache, as the store's records name the fields. */
export interface MediaRecord {
  local_path?: string | null;
  thumb_path?: string | null;
  media_status?: string | null;
}

const UNSEQUENCED_BASE = 1_000_000_000_000_000;

/** The local calendar date of a time in seconds as year × 10,000 + month × 100 + day. */
export function dayKeyOf(timestamp: number): number {
  const d = new Date(timestamp * 1000);
  return d.getFullYear() * 10_000 + (d.getMonth() + 1) * 100 + d.getDate();
}

export class MessageWrap {
  order: number;
  readonly localPath: string | undefined;
  readonly thumbPath: string | undefined;
  readonly mediaStatus: string | undefined;
  preMessage: MessageWrap | undefined;
  nextMessage: MessageWrap | undefined;
  checked = false;
  reactions: unknown[] = [];
  private reason: number | undefined;
  private day: number | undefined;
  private cachedParts: Part[] | undefined;
  private mask: TextMask | undefined;

  constructor(
    readonly message: Message,
    /** Where its media lie in the cache; else what the store attached to the message. */
    media?: MediaRecord,
    private readonly context: WrapContext = wrapContext(),
  ) {
    this.order =
      message.messageSeq !== 0
        ? message.messageSeq * OrderFactor
        : UNSEQUENCED_BASE + message.timestamp;
    const stored = mediaCacheOf(message);
    this.localPath = (media?.local_path || stored?.localPath) ?? undefined;
    this.thumbPath = (media?.thumb_path || stored?.thumbPath) ?? undefined;
    this.mediaStatus = (media?.media_status || stored?.mediaStatus) ?? undefined;
  }

  get header() {
    return this.message.header;
  }
  get setting() {
    return this.message.setting;
  }
  get clientSeq() {
    return this.message.clientSeq;
  }
  get messageID() {
    return this.message.messageID;
  }
  get messageSeq() {
    return this.message.messageSeq;
  }
  get clientMsgNo() {
    return this.message.clientMsgNo;
  }
  get fromUID() {
    return this.message.fromUID;
  }
  get channel() {
    return this.message.channel;
  }
  get timestamp() {
    return this.message.timestamp;
  }
  get content() {
    return this.message.content;
  }
  get contentType() {
    return this.message.contentType;
  }
  get status() {
    return this.message.status;
  }
  set status(value: MessageStatus) {
    this.message.status = value;
  }
  get voicePlaying() {
    return this.message.voicePlaying;
  }
  get voiceReaded() {
    return this.message.voiceReaded;
  }
  get remoteExtra() {
    return this.message.remoteExtra;
  }
  get isDeleted() {
    return this.message.isDeleted;
  }
  set isDeleted(value: boolean) {
    this.message.isDeleted = value;
  }
  get unreadCount() {
    return this.message.remoteExtra.unreadCount;
  }
  get readedCount() {
    return this.message.remoteExtra.readedCount;
  }
  set readedCount(value: number) {
    this.message.remoteExtra.readedCount = value;
  }
  get revoke() {
    return this.message.remoteExtra.revoke;
  }
  set revoke(value: boolean) {
    this.message.remoteExtra.revoke = value;
  }
  get revoker() {
    return this.message.remoteExtra.revoker;
  }
  set revoker(value: string) {
    this.message.remoteExtra.revoker = value;
  }

  /** The sender's cached channel information (a person channel). */
  get from() {
    return this.context.channelInfo(new Channel(this.fromUID, ChannelTypePerson));
  }

  /** Whether the signed-in user sent it. */
  get send(): boolean {
    const uid = this.context.loginUID();
    return uid !== "" && this.fromUID === uid;
  }

  /** 1 once sent; otherwise the code the SENDACK gave, else 0. */
  get reasonCode(): number {
    if (this.status === MessageStatus.Normal) return MessageReasonCode.reasonSuccess;
    return this.reason ?? MessageReasonCode.reasonUnknown;
  }

  set reasonCode(code: number) {
    this.reason = code;
  }

  get dayKey(): number {
    this.day ??= dayKeyOf(this.timestamp);
    return this.day;
  }

  get preIsSamePerson(): boolean {
    return this.samePersonAs(this.preMessage);
  }

  get nextIsSamePerson(): boolean {
    return this.samePersonAs(this.nextMessage);
  }

  get bubblePosition(): BubblePosition {
    const pre = this.preIsSamePerson;
    const next = this.nextIsSamePerson;
    if (pre && next) return BubblePosition.middle;
    if (next) return BubblePosition.first;
    if (pre) return BubblePosition.last;
    return BubblePosition.single;
  }

  /** Burnt after reading. */
  get flame(): boolean {
    return this.content.contentObj?.flame === 1;
  }

  /** The text parts the cell draws, masked as the list that shows the message masks. */
  get parts(): Part[] {
    this.cachedParts ??= messageParts(this.message, this.mask);
    return this.cachedParts;
  }

  resetParts(): void {
    this.cachedParts = messageParts(this.message, this.mask);
  }

  /**
   * Shows the text through `mask` (prohibited words hidden); the message keeps the text as
   * written, so what is sent, forwarded or stored is never masked.
   */
  maskText(mask: TextMask): void {
    if (this.mask === mask) return;
    this.mask = mask;
    this.cachedParts = undefined;
  }

  /** The digest as shown: a text's shown text through the mask, else the content's digest. */
  get shownDigest(): string {
    const text = shownText(this.message);
    if (text === undefined) return this.content.conversationDigest;
    return this.mask ? this.mask(text) : text;
  }

  /**
   * The digest of a content this message carries (its quote, a forwarded record) as shown: a
   * text's through the same mask as the message's own text, so that a hidden word cannot be
   * read in a quote of it; other contents' digests as they are.
   */
  carriedDigest(content: MessageContent | undefined): string {
    if (!content) return "";
    const digest = content.conversationDigest;
    return this.mask && content.contentType === MessageContentType.text
      ? this.mask(digest)
      : digest;
  }

  private samePersonAs(other: MessageWrap | undefined): boolean {
    if (!other || other.dayKey !== this.dayKey || other.revoke) return false;
    return other.fromUID === this.fromUID;
  }
}
