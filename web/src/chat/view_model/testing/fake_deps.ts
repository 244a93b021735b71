// Fakes of the view-model's services for its tests: a wrap that passes through to its message,
// recording ports, and helpers to build messages.

import BigNumber from "bignumber.js";
import { vi } from "vitest";
import type { SyncMessageOptions } from "../../../im/chat/sync_options";
import { Channel } from "../../../im/model/channel";
import { MessageText } from "../../../im/model/contents/basic";
import { ImageContent } from "../../../im/model/contents/media";
import { Message, type MessageExtra } from "../../../im/model/message";
import type { MessageContent } from "../../../im/model/message_content";
import type { MessageStatus } from "../../../im/model/message_status";
import type { Subscriber } from "../../../im/managers/channel_info";
import { Conversation } from "../../../im/managers/conversation";
import { SendackPacket } from "../../../im/proto/packets";
import { FakeIm } from "../../../im/testing/fake_port";
import { silentLogger } from "../../../lib/log";
import { shownText } from "../../../data/text_parts";
import { SendQueue } from "../../../services/sync/send_queue";
import type { SyncEvent } from "../../../services/sync/sync_manager";
import type { ChatWrap } from "../chat_wrap";
import type { ConversationVMDeps, MediaPaths } from "../ports";

export interface PageRequest {
  startMessageSeq: number;
  limit: number;
  pullMode: number;
}

export const SELF = "me";
export const PEER = "peer";
export const channel = new Channel("c1", 1);

export class FakeWrap implements ChatWrap {
  order: number;
  reasonCode = 0;
  localPath?: string | null;
  thumbPath?: string | null;
  mediaStatus?: string | null;
  preMessage?: ChatWrap | undefined;
  nextMessage?: ChatWrap | undefined;
  checked?: boolean;
  locateRemind?: boolean;
  partsReset = 0;

  constructor(readonly message: Message) {
    this.order = message.messageSeq
      ? message.messageSeq * 10_000
      : 1_000_000_000_000_000 + message.timestamp;
  }
  get header() {
    return this.message.header;
  }
  get clientMsgNo() {
    return this.message.clientMsgNo;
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
  get fromUID() {
    return this.message.fromUID;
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
  get remoteExtra(): MessageExtra {
    return this.message.remoteExtra;
  }
  get isDeleted() {
    return this.message.isDeleted;
  }
  get send() {
    return this.message.fromUID === SELF;
  }
  get status(): MessageStatus {
    return this.message.status;
  }
  set status(value: MessageStatus) {
    this.message.status = value;
  }
  resetParts(): void {
    this.partsReset++;
  }
  mask: ((text: string) => string) | undefined;
  maskText(mask: (text: string) => string): void {
    this.mask = mask;
  }
  /** The text as its cell shows it: the edited text when edited, through the list's mask. */
  get shown(): string | undefined {
    const text = shownText(this.message);
    return text === undefined || !this.mask ? text : this.mask(text);
  }
}

export interface MessageSpec {
  seq?: number;
  from?: string;
  text?: string;
  content?: MessageContent;
  clientMsgNo?: string;
  id?: string;
  timestamp?: number;
  deleted?: boolean;
}

export function msg(spec: MessageSpec = {}): Message {
  const m = new Message();
  m.channel = channel;
  m.messageSeq = spec.seq ?? 0;
  m.messageID = spec.id ?? (spec.seq ? `id${spec.seq}` : "");
  m.clientMsgNo = spec.clientMsgNo ?? (spec.seq ? `c${spec.seq}` : `local${Math.random()}`);
  m.fromUID = spec.from ?? PEER;
  m.timestamp = spec.timestamp ?? 1_700_000_000 + (spec.seq ?? 0);
  m.content = spec.content ?? new MessageText(spec.text ?? `m${spec.seq ?? 0}`);
  m.isDeleted = spec.deleted ?? false;
  return m;
}

export function range(from: number, to: number, extra: Partial<MessageSpec> = {}): Message[] {
  const out: Message[] = [];
  for (let s = from; s <= to; s++) out.push(msg({ ...extra, seq: s }));
  return out;
}

export function image(seq: number, url = `img/${seq}.png`): Message {
  const content = new ImageContent(undefined, "", 400, 300);
  content.url = url;
  return msg({ seq, content });
}

/** The server's pages over a conversation of sequences 1..lastSeq. */
export function serverOf(lastSeq: number) {
  return (request: PageRequest): Message[] => {
    const out: Message[] = [];
    if (request.pullMode === 1) {
      const from = Math.max(request.startMessageSeq, 1);
      for (let s = from; s < from + request.limit && s <= lastSeq; s++) out.push(msg({ seq: s }));
    } else {
      const to = Math.min(request.startMessageSeq, lastSeq);
      for (let s = Math.max(to - request.limit + 1, 1); s <= to; s++) out.push(msg({ seq: s }));
    }
    return out;
  };
}

export function makeDeps(options: { lastSeq?: number; unread?: number; channel?: Channel } = {}) {
  const ch = options.channel ?? channel;
  const im = new FakeIm();
  im.uid = SELF;
  for (const name of [
    "send",
    "syncMessageExtras",
    "fetchChannelInfo",
    "syncSubscribes",
    "setSubscribes",
    "setChannleInfoForCache",
    "doneReminders",
  ] as const)
    vi.spyOn(im, name);
  const listeners = {
    message: im.messageListeners,
    ack: im.statusListeners,
    cmd: im.commandListeners,
    task: im.taskListeners,
    typing: [] as ((c: Channel, typing: boolean) => void)[],
    sync: [] as ((e: SyncEvent) => void)[],
    conversation: im.conversationListeners,
    members: im.memberListeners,
    clear: [] as ((c: Channel) => void)[],
  };
  const subscribers: Subscriber[] = [];
  im.members.set(ch.getChannelKey(), subscribers);
  let conversation: Conversation | undefined;
  if (options.lastSeq !== undefined) {
    conversation = new Conversation();
    conversation.channel = ch;
    conversation.unread = options.unread ?? 0;
    conversation.lastMessage = msg({ seq: options.lastSeq });
    im.list.push(conversation);
  }
  const server = serverOf(options.lastSeq ?? 0);
  let now = 1_700_000_100_000;
  im.now = () => now;
  const timers: { at: number; fn: () => void; handle: number }[] = [];
  let nextHandle = 1;
  const mediaPaths = new Map<string, MediaPaths>();
  let typer: Message | undefined;

  /** The pages the provider answers, as a test sets them. */
  const pages = {
    syncGetMessages: vi.fn(async (_c: Channel, r: PageRequest) => server(r)),
    syncMessagesFirstLoad: vi.fn(async (_c: Channel, limit: number) =>
      server({ startMessageSeq: options.lastSeq ?? 0, limit, pullMode: 0 }),
    ),
  };

  const deps = {
    wrap: (m: Message, media?: MediaPaths) => {
      const wrap = new FakeWrap(m);
      if (media) Object.assign(wrap, media);
      return wrap;
    },
    im,
    sendQueue: new SendQueue<FakeWrap>(),
    provider: {
      syncGetMessages: vi.fn((c: Channel, o: Partial<SyncMessageOptions>) =>
        pages.syncGetMessages(c, {
          startMessageSeq: o.startMessageSeq ?? 0,
          limit: o.limit ?? 30,
          pullMode: o.pullMode ?? 0,
        }),
      ),
      syncMessagesFirstLoad: vi.fn(async (c: Channel, o: Partial<SyncMessageOptions>) => ({
        messages: await pages.syncMessagesFirstLoad(c, o.limit ?? 30),
        fromCache: true,
      })),
      deleteMessages: vi.fn(async (_m: readonly Message[]) => {}),
      revokeMessage: vi.fn(async (_m: Message) => {}),
      editMessage: vi.fn(async () => {}),
      markConversationUnread: vi.fn(async (_c: Channel, _n: number) => {}),
    },
    store: {
      deleteMessage: vi.fn(async (_id: string, _no: string) => {}),
      deleteMessagesByConversation: vi.fn(async (_c: string) => {}),
      getMediaPaths: vi.fn(async (ids: string[]) => {
        const out = new Map<string, MediaPaths>();
        for (const id of ids) {
          const p = mediaPaths.get(id);
          if (p) out.set(id, p);
        }
        return out;
      }),
    },
    sync: {
      onEvent: (l: (e: SyncEvent) => void) => {
        listeners.sync.push(l);
        return () => remove(listeners.sync, l);
      },
      notifyImageDone: vi.fn(),
    },
    downloads: { enqueue: vi.fn() },
    typing: {
      getFakeTypingMessage: () => typer,
      addTypingListener: (l: (c: Channel, t: boolean) => void) => listeners.typing.push(l),
      removeTypingListener: (l: (c: Channel, t: boolean) => void) => remove(listeners.typing, l),
    },
    images: {
      addImage: vi.fn(),
      addImages: vi.fn(),
      setChannelImages: vi.fn(),
      deleteChannelImages: vi.fn(),
    },
    subscribers: vi.fn(async (_c: Channel, _p: { page: number; limit: number }) => subscribers),
    onClearChannelMessages: (handler: (c: Channel) => void) => {
      listeners.clear.push(handler);
      return () => remove(listeners.clear, handler);
    },
    notifyMessageDeleted: vi.fn(),
    markChannelInfoFresh: vi.fn(),
    imageURL: (path: string) => `https://chat.example/${path}`,
    token: () => "tok",
    filterText: (text: string) => text.replace(/bad/g, "***"),
    pageSize: 30,
    timers: {
      now: () => now,
      setTimeout: (fn: () => void, ms: number) => {
        const handle = nextHandle++;
        timers.push({ at: now + ms, fn, handle });
        return handle;
      },
      clearTimeout: (handle: unknown) => {
        const at = timers.findIndex((t) => t.handle === handle);
        if (at >= 0) timers.splice(at, 1);
      },
    },
    logger: silentLogger,
  } satisfies ConversationVMDeps<FakeWrap>;

  return {
    deps,
    im,
    pages,
    infos: im.infos,
    subscribers,
    listeners,
    conversation: () => conversation,
    mediaPaths,
    setTyper: (m: Message | undefined) => {
      typer = m;
    },
    advance(ms: number) {
      now += ms;
      for (const t of timers.filter((x) => x.at <= now)) {
        remove(timers, t);
        t.fn();
      }
    },
    now: () => now,
  };
}

/** An acknowledgement packet of the service. */
export function ackPacket(
  clientSeq: number,
  messageID: string,
  messageSeq: number,
  reasonCode = 1,
) {
  return Object.assign(new SendackPacket(), {
    clientSeq,
    messageID: new BigNumber(messageID),
    messageSeq,
    reasonCode,
  });
}

function remove<T>(list: T[], item: T): void {
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}

/** Lets pending promises, the render microtasks and the after-render callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
