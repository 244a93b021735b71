// The pages of the open conversation's window: the first page (store first, or from the server
// around a sequence), older and newer pages as the list reaches an end, the page around a
// message jumped to, and the trim around the visible rows that these pages make necessary.
// It fetches and merges; the conversation view-model decides when.

import { PullMode } from "../../im/chat/sync_options";
import type { Channel } from "../../im/model/channel";
import { MessageContentType } from "../../im/model/content_type";
import type { Message } from "../../im/model/message";
import type { ChatWrap } from "./chat_wrap";
import { isUnconfirmedSend } from "../../im/model/own_send";
import { isImage } from "./live_updates";
import { type MessageWindow, viewerImagesOf } from "./message_window";
import type { ConversationVMDeps, MediaPaths } from "./ports";
import type { ScrollHooks } from "./scroll_hooks";
import {
  MAX_UNTRIMMED,
  pageStartAround,
  sortByOrder,
  ORDER_FACTOR,
  TRIM_THROTTLE_MS,
} from "./window_rules";

/** How long a jump's page holds trims at most while its scroll has not come. */
const LOCATE_TRIM_HOLD_MS = 1000;

/** How many pages one reach of an end reads through while they hold deleted messages only. */
const MAX_DELETED_PAGES = 20;

/**
 * Deleted messages beyond an end of the window that the pages have read through: every sequence
 * from `low` to `high` was read and no message of them is kept. Sequences only grow and a
 * deleted message stays deleted, so a run stays true; it carries on the end of the window that it
 * borders, and an empty window borders any run (its first page read it).
 */
interface DeletedRun {
  low: number;
  high: number;
}

/** What reading older pages past deleted messages found. */
interface OlderRead {
  kept: Message[];
  /** The lowest sequence read: the next older page is asked below it. */
  lowest: number;
  /** The service has no older message. */
  finished: boolean;
  /** The read stopped at its bound of pages (not at a failure nor at the first message). */
  bounded: boolean;
}

/** The lowest sequence of a page (Infinity for none). */
function lowestSeq(page: readonly Message[]): number {
  let low = Infinity;
  for (const m of page) if (m.messageSeq > 0 && m.messageSeq < low) low = m.messageSeq;
  return low;
}

/** The highest sequence of a page (0 for none). */
function highestSeq(page: readonly Message[]): number {
  let high = 0;
  for (const m of page) if (m.messageSeq > high) high = m.messageSeq;
  return high;
}

/** The run of the sequences from `low` to `high`, none when that is empty. */
function runOf(low: number, high: number): DeletedRun | undefined {
  return low <= high ? { low, high } : undefined;
}

/** What the pages need of the conversation that holds them. */
export interface PagesHost<W extends ChatWrap> {
  readonly channel: Channel;
  readonly window: MessageWindow<W>;
  readonly scroll: ScrollHooks;
  /** Takes the list as the window and renders it; `afterRender` runs once it is rendered. */
  refresh(list: W[], afterRender?: () => void): void;
  notify(): void;
  /** Whether the window stops short of the newest message seen. */
  hasMoreBelow(): boolean;
  /** The channel's unconfirmed sends, which every first page keeps. */
  sendingMessages(): W[];
  /** Newer messages that the first page's background catch-up found. */
  onNewerBackground(messages: Message[]): void;
  /** Queues the shown images without local files once the page is idle. */
  preloadThumbsWhenIdle(): void;
  later(fn: () => void, ms: number): void;
}

export type PagesDeps<W extends ChatWrap> = Pick<
  ConversationVMDeps<W>,
  "provider" | "store" | "images" | "wrap" | "pageSize" | "logger" | "timers"
>;

export class WindowPages<W extends ChatWrap> {
  /** An older or newer page is being fetched. */
  loading = false;
  /** No older messages are left. */
  pulldownFinished = false;
  private firstPageIn = false;
  private lastTrimAt = 0;
  /** Bumped by every jump to a message; a jump whose page lands after a later one is dropped. */
  private locateTicket = 0;
  /** The jump whose page is in the window but not scrolled to yet: trims wait for it. */
  private trimHoldTicket: number | undefined;
  /** Deleted messages read through below the window's first message. */
  private deletedBelow: DeletedRun | undefined;
  /** Deleted messages read through above the window's last message. */
  private deletedAbove: DeletedRun | undefined;
  /**
   * Bumped whenever an older read stops at its page bound with nothing to show and more left
   * below, and when a read ends during which the top was reached (and refused): the list
   * watches its top again, so that a top still in reach is reported again.
   */
  topReadOn = 0;
  /** The top was reached while another page was being read. */
  private topRefused = false;
  /**
   * The user's own sends appended while the window stopped short of the newest message, by
   * client number, with the sequence the window had to reach then: until it does, their
   * sequences (once acknowledged) say nothing of what the window reaches, or the messages
   * between would be skipped for good.
   */
  private readonly ahead = new Map<string, number>();
  private closed = false;

  constructor(
    private readonly host: PagesHost<W>,
    private readonly deps: PagesDeps<W>,
  ) {}

  /** The first page has been put into the window. */
  get firstPageLoaded(): boolean {
    return this.firstPageIn;
  }

  private get channel(): Channel {
    return this.host.channel;
  }

  private get window(): MessageWindow<W> {
    return this.host.window;
  }

  /**
   * The first page: from the server around `start` when above 0, else the store-first load
   * from the bottom. It is scrolled to `start`, or from the second load on to the bottom. A page
   * of deleted messages only reads on below them as older pages do, and the deleted messages it
   * read count as reached: the older and newer pages go on past them, and new messages join the
   * window when nothing is left below.
   */
  async firstPage(start: number, callback?: () => void): Promise<void> {
    const { provider, pageSize } = this.deps;
    let page: Message[];
    let media = new Map<Message, MediaPaths>();
    try {
      if (start > 0) {
        page = await provider.syncGetMessages(this.channel, {
          startMessageSeq: pageStartAround(start),
          limit: pageSize,
          pullMode: PullMode.Up,
        });
      } else {
        const first = await provider.syncMessagesFirstLoad(
          this.channel,
          { limit: pageSize },
          (messages) => this.host.onNewerBackground(messages),
        );
        page = first.messages;
        media = await this.storedMediaOf(page);
      }
    } catch (error) {
      this.deps.logger.warn("[ConversationVM] 首屏消息加载失败", error);
      this.loading = false;
      callback?.();
      return;
    }
    let kept = page.filter((m) => !m.isDeleted);
    let lowest = lowestSeq(page);
    let readOn = false;
    if (kept.length === 0 && lowest !== Infinity) {
      this.loading = true;
      const read = await this.readOlder(lowest);
      kept = read.kept;
      lowest = read.lowest;
      if (read.finished) this.pulldownFinished = true;
      if (kept.length > 0) media = await this.storedMediaOf(kept);
      readOn = kept.length === 0 && read.bounded && !read.finished;
    }
    this.deps.images.setChannelImages(this.channel.channelID, viewerImagesOf(kept));
    // Sends shown while the page loaded keep their live state (a failed upload stays failed);
    // the page's stored copy of such a send would read back as sent.
    const live = this.window.origin.filter(isUnconfirmedSend);
    const liveNos = new Set(live.map((w) => w.clientMsgNo));
    const fresh = (no: string) => !liveNos.has(no);
    const window = sortByOrder([
      ...kept.filter((m) => fresh(m.clientMsgNo)).map((m) => this.deps.wrap(m, media.get(m))),
      ...this.host.sendingMessages().filter((w) => fresh(w.clientMsgNo)),
      ...live,
    ]);
    const again = this.firstPageIn;
    this.firstPageIn = true;
    this.readEnded();
    this.noteDeletedRead(kept, lowest, highestSeq(page));
    this.host.refresh(window, () => {
      if (start > 0) {
        const target = this.window.bySeq(start);
        if (target) this.host.scroll.scrollToMessage(target.clientMsgNo);
      } else if (again) {
        this.host.scroll.scrollToBottom();
      }
      callback?.();
    });
    // messages that came while the page was read (the page was made before them), or the
    // unread ones below a page opened at the first of them, are asked at once: the list may not
    // report its end again (a send made meanwhile stays its last row), and a send acknowledged
    // later would lift the window above them for good
    if (this.host.hasMoreBelow()) void this.newer();
    else if (readOn) void this.readOnWithoutRows();
  }

  /**
   * A read stopped at its bound with nothing to show: a window without rows has no top for the
   * list to reach, so the reading goes on from here (a window with rows has the list watch its
   * top again instead). Not once the conversation has closed.
   */
  private readOnWithoutRows(): void {
    if (this.closed) return;
    if (this.window.origin.length > 0) {
      this.topReadOn++;
      return;
    }
    void this.older();
  }

  /** The conversation closed: no read goes on by itself. */
  close(): void {
    this.closed = true;
  }

  /**
   * A page read ends: a reach of the top refused meanwhile has the list watch its top again
   * (whether it does, so that a read with nothing to show still tells the list).
   */
  private readEnded(): boolean {
    this.loading = false;
    if (!this.topRefused) return false;
    this.topRefused = false;
    this.topReadOn++;
    return true;
  }

  /**
   * The deleted messages around the kept ones of a first page that read every sequence from
   * `lowest` to `highest`: below the first kept one and above the last (all when none is kept).
   */
  private noteDeletedRead(kept: readonly Message[], lowest: number, highest: number): void {
    const keptLow = lowestSeq(kept);
    const keptHigh = highestSeq(kept);
    this.deletedBelow = runOf(lowest, keptLow !== Infinity ? keptLow - 1 : highest);
    this.deletedAbove = runOf(keptHigh > 0 ? keptHigh + 1 : lowest, highest);
  }

  /** The media paths the store holds for the page's images. */
  private async storedMediaOf(page: Message[]): Promise<Map<Message, MediaPaths>> {
    const out = new Map<Message, MediaPaths>();
    const images = page.filter((m) => m.contentType === MessageContentType.image && m.messageID);
    if (images.length === 0) return out;
    try {
      const paths = await this.deps.store.getMediaPaths(images.map((m) => m.messageID));
      for (const m of images) {
        const found = paths.get(m.messageID);
        if (found) out.set(m, found);
      }
    } catch (error) {
      this.deps.logger.warn("[ConversationVM] 读取图片本地路径失败", error);
    }
    return out;
  }

  /**
   * The page before the window's first message; the first message of all ends paging up. A page
   * of deleted messages only adds nothing: the next page is asked from its lowest sequence, up
   * to `MAX_DELETED_PAGES` pages a call (the next reach of the top goes on from there).
   */
  async older(): Promise<void> {
    if (this.pulldownFinished) return;
    // before the first page the window's rows are sends made meanwhile: nothing to page from
    if (this.loading || !this.firstPageIn) {
      this.topRefused = true;
      return;
    }
    const edge = this.lowEdge();
    const run = this.runBelow();
    const from = run ? run.low : edge;
    if (from === 1) return;
    if (from <= 0) {
      this.pulldownFinished = true;
      return;
    }
    this.loading = true;
    this.host.notify();
    const { kept, lowest, finished, bounded } = await this.readOlder(from);
    if (kept.length === 0) this.deletedBelow = runOf(lowest, run ? run.high : edge - 1);
    if (finished) this.pulldownFinished = true;
    this.loading = false;
    if (kept.length === 0) {
      if (bounded && !finished) this.readOnWithoutRows();
      this.host.notify();
      return;
    }
    this.deps.images.addImages(viewerImagesOf(kept), this.channel.channelID);
    const wraps = kept.map((m) => this.deps.wrap(m));
    await this.patchMediaFromCache(wraps);
    // a window without sequenced rows bordered the whole run it read: above the kept ones now
    const above = edge === 0 && run ? runOf(highestSeq(kept) + 1, run.high) : undefined;
    this.host.refresh(this.window.withOlder(wraps));
    this.deletedBelow = runOf(lowest, this.lowEdge() - 1);
    if (above)
      this.deletedAbove = runOf(above.low, Math.max(above.high, this.deletedAbove?.high ?? 0));
    this.host.preloadThumbsWhenIdle();
  }

  /**
   * The pages below `lowest` until one holds a message not deleted, `MAX_DELETED_PAGES` at most;
   * a failure ends the reading with what it found.
   */
  private async readOlder(lowest: number): Promise<OlderRead> {
    const kept: Message[] = [];
    let finished = lowest <= 1;
    let pages = 0;
    try {
      for (; pages < MAX_DELETED_PAGES && kept.length === 0 && !finished; pages++) {
        const page = await this.deps.provider.syncGetMessages(this.channel, {
          startMessageSeq: lowest - 1,
          limit: this.deps.pageSize,
          pullMode: PullMode.Down,
        });
        kept.push(...page.filter((m) => !m.isDeleted));
        const low = lowestSeq(page);
        // nothing below what was asked: the service has no older message
        if (low >= lowest) {
          finished = true;
          break;
        }
        lowest = low;
        if (low <= 1) finished = true;
      }
    } catch (error) {
      this.deps.logger.warn("[pulldown] 拉取历史消息失败", error);
      return { kept, lowest, finished, bounded: false };
    }
    return { kept, lowest, finished, bounded: pages >= MAX_DELETED_PAGES };
  }

  /**
   * The page after the window's last message, while the window stops short of the newest. A page
   * of deleted messages only adds nothing: the next page is asked from its highest sequence, up
   * to `MAX_DELETED_PAGES` pages a call; the deleted run counts as reached (`coveredMaxSeq`).
   */
  async newer(): Promise<void> {
    if (this.loading || !this.host.hasMoreBelow()) return;
    const edge = this.windowHigh();
    let highest = this.coveredMaxSeq();
    if (highest <= 0) return;
    const low = this.runAbove()?.low ?? edge + 1;
    this.loading = true;
    const kept: Message[] = [];
    try {
      for (let pages = 0; pages < MAX_DELETED_PAGES; pages++) {
        const page = await this.deps.provider.syncGetMessages(this.channel, {
          startMessageSeq: highest,
          limit: this.deps.pageSize,
          pullMode: PullMode.Up,
        });
        kept.push(...page.filter((m) => !m.isDeleted));
        const high = highestSeq(page);
        // nothing above what was asked: the service has no newer message, so no gap is left
        // below the user's own messages either
        if (high <= highest) {
          this.ahead.clear();
          break;
        }
        highest = high;
        this.deletedAbove = { low, high: highest };
        if (kept.some((m) => m.messageSeq > edge) || !this.host.hasMoreBelow()) break;
      }
    } catch (error) {
      this.deps.logger.warn("[pullup] 拉取新消息失败", error);
    }
    const rewatch = this.readEnded();
    if (kept.length === 0) {
      if (rewatch) this.host.notify();
      return;
    }
    this.deps.images.addImages(viewerImagesOf(kept), this.channel.channelID);
    const wraps = kept.map((m) => this.deps.wrap(m));
    await this.patchMediaFromCache(wraps);
    this.host.refresh(this.window.withNewer(wraps));
    this.deletedAbove = runOf(this.windowHigh() + 1, highest);
  }

  /**
   * The highest sequence the window reaches: its own, or the end of the run of deleted messages
   * the pages read through above it.
   */
  coveredMaxSeq(): number {
    for (;;) {
      const edge = this.windowHigh();
      const run = this.runAbove();
      const covered = run ? Math.max(edge, run.high) : edge;
      // sends whose gap the window has closed count again
      let closed = false;
      for (const [no, behind] of this.ahead) {
        if (behind > covered) continue;
        this.ahead.delete(no);
        closed = true;
      }
      if (!closed) return covered;
    }
  }

  /**
   * The user's own message `wrap` is appended while the window stops short of `newestSeq`, the
   * conversation's newest message: its sequence counts only once the window reaches that
   * message, and without one yet it sorts after that message (and so after the pages between).
   */
  sentAhead(wrap: W, newestSeq: number): void {
    if (!wrap.clientMsgNo || newestSeq <= 0) return;
    this.ahead.set(wrap.clientMsgNo, newestSeq);
    if (wrap.messageSeq <= 0) wrap.order = Math.max(wrap.order, newestSeq * ORDER_FACTOR + 1);
  }

  /** The cleared conversation has no gap left. */
  cleared(): void {
    this.ahead.clear();
  }

  /** The highest sequence of the window, the sends beyond its reach left out. */
  private windowHigh(): number {
    if (this.ahead.size === 0) return this.window.maxSeq();
    let high = 0;
    for (const w of this.window.origin) {
      if (w.messageSeq > high && !this.ahead.has(w.clientMsgNo)) high = w.messageSeq;
    }
    return high;
  }

  /**
   * Messages deleted from this device leave the window (`kept` is what stays). The service still
   * holds them, so its pages would bring them straight back: at an end of the window they join
   * the run of deleted messages there, and the pages go on past them.
   */
  deletedLocally(gone: readonly W[], kept: readonly W[]): void {
    const goneSeqs = gone.map((w) => w.messageSeq).filter((seq) => seq > 0);
    if (goneSeqs.length === 0) return;
    const lowGone = Math.min(...goneSeqs);
    const highGone = Math.max(...goneSeqs);
    const above = this.runAbove();
    const below = this.runBelow();
    const oldHigh = this.windowHigh();
    let newLow = Infinity;
    let newHigh = 0;
    for (const w of kept) {
      if (w.messageSeq <= 0) continue;
      newLow = Math.min(newLow, w.messageSeq);
      newHigh = Math.max(newHigh, w.messageSeq);
    }
    const low = Math.min(below?.low ?? lowGone, lowGone);
    const high = Math.max(above?.high ?? oldHigh, oldHigh);
    if (newHigh === 0) {
      // nothing sequenced stays: the window borders one run, all that was read
      this.deletedBelow = { low, high };
      this.deletedAbove = { low, high };
      return;
    }
    if (highGone > newHigh) this.deletedAbove = { low: newHigh + 1, high };
    if (lowGone < newLow) this.deletedBelow = { low, high: newLow - 1 };
  }

  /** The run of deleted messages read below the window's first message, when it borders it. */
  private runBelow(): DeletedRun | undefined {
    const edge = this.lowEdge();
    const run = this.deletedBelow;
    if (!run) return undefined;
    return edge === 0 || (run.low < edge && edge <= run.high + 1) ? run : undefined;
  }

  /** The run of deleted messages read above the window's last message, when it borders it. */
  private runAbove(): DeletedRun | undefined {
    const edge = this.windowHigh();
    const run = this.deletedAbove;
    if (!run) return undefined;
    return edge === 0 || (edge + 1 >= run.low && edge < run.high) ? run : undefined;
  }

  /** The sequence of the window's first message (0 when it holds none with a sequence). */
  private lowEdge(): number {
    const first = this.window.origin[0];
    return first && first.messageSeq > 0 ? first.messageSeq : 0;
  }

  /** Fills missing media paths of image wraps from the store. */
  async patchMediaFromCache(wraps: W[]): Promise<void> {
    const targets = wraps.filter((w) => isImage(w) && w.messageID && !w.localPath);
    if (targets.length === 0) return;
    try {
      const paths = await this.deps.store.getMediaPaths(targets.map((w) => w.messageID));
      for (const wrap of targets) {
        const found = paths.get(wrap.messageID);
        if (!found) continue;
        wrap.localPath ||= found.localPath;
        wrap.thumbPath ||= found.thumbPath;
        wrap.mediaStatus ||= found.mediaStatus;
      }
    } catch (error) {
      this.deps.logger.warn("[pullup] 从缓存补图片本地路径失败", error);
    }
  }

  /**
   * Keeps the window within 400 messages of the visible rows, at most once per 500 ms, not
   * while a page is fetched, a jump's page waits for its scroll, or the caller `held` it.
   */
  trim(startIndex: number, endIndex: number, held: boolean): void {
    const now = this.deps.timers.now();
    if (now - this.lastTrimAt < TRIM_THROTTLE_MS) return;
    if (this.loading || held || this.trimHoldTicket !== undefined) return;
    if (this.window.origin.length <= MAX_UNTRIMMED) return;
    this.lastTrimAt = now;
    const cut = this.window.trimmedAround(startIndex, endIndex);
    if (!cut) return;
    if (cut.droppedAbove) this.pulldownFinished = false;
    this.host.refresh(cut.kept);
  }

  /**
   * Scrolls to the message of that sequence, fetching the page around it when it is not in the
   * window. The latest jump wins: an earlier one whose page lands after it changes nothing. From
   * the page's arrival until the scroll (1 s at most) trims wait, so that the range the list
   * reports from its old position cannot cut the page away before the scroll reaches it.
   */
  async locate(seq: number): Promise<void> {
    const ticket = ++this.locateTicket;
    const shown = this.window.bySeq(seq);
    if (shown) {
      this.flash(shown);
      return;
    }
    let page: Message[];
    try {
      page = await this.deps.provider.syncGetMessages(this.channel, {
        startMessageSeq: pageStartAround(seq),
        limit: this.deps.pageSize,
        pullMode: PullMode.Up,
      });
    } catch (error) {
      this.deps.logger.warn("[ConversationVM] locateMessageBySeq fetch failed", error);
      return;
    }
    if (page.length === 0 || ticket !== this.locateTicket) return;
    const wraps = page.filter((m) => !m.isDeleted).map((m) => this.deps.wrap(m));
    this.trimHoldTicket = ticket;
    this.host.later(() => this.releaseTrimHold(ticket), LOCATE_TRIM_HOLD_MS);
    this.host.refresh(this.window.withPage(wraps), () => {
      this.releaseTrimHold(ticket);
      if (ticket !== this.locateTicket) return;
      const target = this.window.bySeq(seq);
      if (target) this.flash(target);
    });
  }

  /** The message to the centre, flashed. */
  private flash(wrap: W): void {
    this.host.scroll.scrollToMessage(wrap.clientMsgNo);
    wrap.locateRemind = true;
    this.host.notify();
  }

  private releaseTrimHold(ticket: number): void {
    if (this.trimHoldTicket === ticket) this.trimHoldTicket = undefined;
  }
}
