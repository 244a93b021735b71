// The window of messages the open conversation holds: sorted by `order`, the rendered list
// de-duplicated and linked, pages merged in above and below, trimmed around the visible rows,
// and the lookups the conversation makes over it. It knows nothing of where pages come from.

import type { Channel } from "../../im/model/channel";
import { MessageImage } from "../../im/model/contents/media";
import type { Message } from "../../im/model/message";
import type { ChatWrap } from "./chat_wrap";
import { isAcknowledgedSend } from "../../im/model/own_send";
import type { ViewerImage } from "./ports";
import {
  dedupeByClientMsgNo,
  fillOrder,
  linkNeighbours,
  MAX_UNTRIMMED,
  sortByOrder,
  trimBounds,
} from "./window_rules";

/** The images of a page for the viewer's list (revoked ones left out). */
export function viewerImagesOf(messages: readonly Message[]): ViewerImage[] {
  const out: ViewerImage[] = [];
  for (const m of messages) {
    const content = m.content;
    if (!(content instanceof MessageImage) || m.remoteExtra.revoke || !content.url) continue;
    out.push({
      url: content.url,
      width: content.width || 0,
      height: content.height || 0,
      channelId: m.channel.channelID,
      messageSeq: m.messageSeq,
    });
  }
  return out;
}

export class MessageWindow<W extends ChatWrap> {
  /** The window, sorted by `order`. */
  origin: W[] = [];
  /** The window as rendered: de-duplicated and linked. */
  shown: W[] = [];

  constructor(private readonly filterText: (text: string) => string) {}

  /**
   * Takes `list` as the window: one wrap per client number, shown with prohibited words masked
   * (the messages keep their texts as written), neighbours linked.
   */
  set(list: W[]): void {
    dedupeByClientMsgNo(list);
    for (const wrap of list) wrap.maskText(this.filterText);
    this.origin = list;
    this.shown = linkNeighbours(list);
  }

  clear(): void {
    this.origin = [];
    this.shown = [];
  }

  /** The window with a page of older messages above it. */
  withOlder(page: W[]): W[] {
    return sortByOrder([...page, ...this.origin]);
  }

  /**
   * The window with a page of newer messages below it, sorted: a jump that landed while the
   * page was asked may have put later messages there already.
   */
  withNewer(page: W[]): W[] {
    return sortByOrder([...this.origin, ...page]);
  }

  /** The window with a page somewhere in it (a jump to a message not shown). */
  withPage(page: W[]): W[] {
    return sortByOrder([...this.origin, ...page]);
  }

  /** The window cut around the visible rows (when it has grown past its bound). */
  trimmedAround(
    startIndex: number,
    endIndex: number,
  ): { kept: W[]; droppedAbove: boolean } | undefined {
    const cut = trimBounds(this.origin.length, startIndex, endIndex);
    if (!cut) return undefined;
    return { kept: this.origin.slice(cut.start, cut.end), droppedAbove: cut.start > 0 };
  }

  /** The newest messages within the bound, when the window holds more. */
  newest(): W[] | undefined {
    return this.origin.length > MAX_UNTRIMMED ? this.origin.slice(-MAX_UNTRIMMED) : undefined;
  }

  /**
   * Gives `wrap` its place after the messages it follows (after `newest`, the conversation's
   * last message, while the window is empty); it is not added yet.
   */
  placeLive(wrap: W, into: readonly W[] = this.origin, newest?: W): W {
    wrap.order = fillOrder(wrap, into, newest);
    return wrap;
  }

  /** Puts `copy` where `old` is, in the window and in the rendered list, relinking neighbours. */
  replace(old: W, copy: W): void {
    const at = this.origin.indexOf(old);
    if (at >= 0) this.origin[at] = copy;
    const shown = this.shown.indexOf(old);
    if (shown >= 0) {
      this.shown[shown] = copy;
      const before = this.shown[shown - 1];
      const after = this.shown[shown + 1];
      if (before) before.nextMessage = copy;
      if (after) after.preMessage = copy;
    }
  }

  findFromEnd(match: (w: W) => boolean): W | undefined {
    for (let i = this.shown.length - 1; i >= 0; i--) {
      const wrap = this.shown[i] as W;
      if (match(wrap)) return wrap;
    }
    return undefined;
  }

  /**
   * The signed-in user's own send to `channel`, still unconfirmed, that the send with this
   * client sequence produced. Sequences restart with every run and every message from the
   * service carries its sender's, so the number alone names no message.
   */
  unconfirmedSend(clientSeq: number, channel: Channel): W | undefined {
    if (!clientSeq) return undefined;
    return this.findFromEnd((w) => isAcknowledgedSend(w, w.message.channel, clientSeq, channel));
  }

  byClientMsgNo(clientMsgNo: string): W | undefined {
    return this.findFromEnd((w) => w.clientMsgNo === clientMsgNo);
  }

  byMessageID(messageID: string): W | undefined {
    return this.findFromEnd((w) => !!w.messageID && w.messageID === messageID);
  }

  bySeq(seq: number): W | undefined {
    return this.findFromEnd((w) => w.messageSeq === seq);
  }

  /** The first message after the sequence (the row the unread divider sits above). */
  firstAfter(seq: number): W | undefined {
    return this.origin.find((w) => w.messageSeq > seq);
  }

  maxSeq(): number {
    let max = 0;
    for (const w of this.origin) if (w.messageSeq > max) max = w.messageSeq;
    return max;
  }

  maxExtraVersion(): number {
    let max = 0;
    for (const w of this.shown) max = Math.max(max, w.remoteExtra.extraVersion);
    return max;
  }

  /** The message ids held, for telling a background page's new messages from known ones. */
  knownIDs(): Set<string> {
    return new Set(this.shown.map((w) => w.messageID).filter((id) => id));
  }
}
