// Fakes of the view-model's services for its tests: a wrap that passes through to its message,
// recording ports, and helpers to build messages.

import { vi } from "vitest";
import { Channel } from "../../../im/model/channel";
import { MessageText } from "../../../im/model/contents/basic";
import { ImageContent } from "../../../im/model/contents/media";
import { Message, type MessageExtra } from "../../../im/model/message";
import type { MessageContent } from "../../../im/model/message_content";
import type { MessageStatus } from "../../../im/model/message_status";
import type { ChannelInfo, Subscriber } from "../../../im/managers/channel_info";
import { Conversation } from "../../../im/managers/conversation";
import { silentLogger } from "../../../lib/log";
import { SendQueue } from "../../../services/sync/send_queue";
import type { ChatWrap } from "../chat_wrap";
import type {
  ConversationVMDeps,
  ImageDoneEvent,
  MediaPaths,
  PageRequest,
  SendAck,
} from "../ports";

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
  const listeners = {
    message: [] as ((m: Message) => void)[],
    ack: [] as ((a: SendAck) => void)[],
    cmd: [] as ((m: Message) => void)[],
    task: [] as ((t: { id: string; status: number }) => void)[],
    typing: [] as ((c: Channel, typing: boolean) => void)[],
    sync: [] as ((e: ImageDoneEvent | { type: string }) => void)[],
    conversation: [] as ((c: Conversation, action: number) => void)[],
    members: [] as ((c: Channel) => void)[],
    clear: [] as ((c: Channel) => void)[],
  };
  const infos = new Map<string, ChannelInfo>();
  const subscribers: Subscriber[] = [];
  let conversation: Conversation | undefined;
  if (options.lastSeq !== undefined) {
    conversation = new Conversation();
    conversation.channel = ch;
    conversation.unread = options.unread ?? 0;
    conversation.lastMessage = msg({ seq: options.lastSeq });
  }
  const server = serverOf(options.lastSeq ?? 0);
  let now = 1_700_000_100_000;
  const timers: { at: number; fn: () => void; handle: number }[] = [];
  let nextHandle = 1;
  const mediaPaths = new Map<string, MediaPaths>();
  let typer: Message | undefined;

  const deps = {
    wrap: (m: Message) => new FakeWrap(m),
    sendQueue: new SendQueue<FakeWrap>(),
    pages: {
      syncGetMessages: vi.fn(async (_c: Channel, r: PageRequest) => server(r)),
      syncMessagesFirstLoad: vi.fn(async (_c: Channel, limit: number) =>
        server({ startMessageSeq: options.lastSeq ?? 0, limit, pullMode: 0 }),
      ),
    },
    store: {
      persistMessage: vi.fn(async (_m: Message) => {}),
      deleteMessage: vi.fn(async (_id: string, _no: string) => {}),
      deleteMessagesByConversation: vi.fn(async (_c: Channel) => {}),
      getMediaPaths: vi.fn(async (ids: string[]) => {
        const out = new Map<string, MediaPaths>();
        for (const id of ids) {
          const p = mediaPaths.get(id);
          if (p) out.set(id, p);
        }
        return out;
      }),
    },
    chat: {
      send: vi.fn(async (content: MessageContent, c: Channel) => {
        const m = msg({ from: SELF, content, clientMsgNo: `send${nextHandle}` });
        m.clientSeq = nextHandle++;
        m.channel = c;
        m.status = 0;
        m.timestamp = Math.floor(now / 1000);
        for (const l of listeners.message) l(m);
        return m;
      }),
      addMessageListener: (l: (m: Message) => void) => listeners.message.push(l),
      removeMessageListener: (l: (m: Message) => void) => remove(listeners.message, l),
      addMessageStatusListener: (l: (a: SendAck) => void) => listeners.ack.push(l),
      removeMessageStatusListener: (l: (a: SendAck) => void) => remove(listeners.ack, l),
      addCMDListener: (l: (m: Message) => void) => listeners.cmd.push(l),
      removeCMDListener: (l: (m: Message) => void) => remove(listeners.cmd, l),
      syncMessageExtras: vi.fn(async (_c: Channel, _v: number): Promise<MessageExtra[]> => []),
    },
    conversations: {
      findConversation: () => conversation,
      createEmptyConversation: (c: Channel) => {
        const conv = new Conversation();
        conv.channel = c;
        return conv;
      },
      setOpenConversation: vi.fn(),
      notifyUpdate: vi.fn((c: Conversation) => {
        for (const l of [...listeners.conversation]) l(c, 1);
      }),
      addConversationListener: (l: (c: Conversation, a: number) => void) =>
        listeners.conversation.push(l),
      removeConversationListener: (l: (c: Conversation, a: number) => void) =>
        remove(listeners.conversation, l),
      markConversationUnread: vi.fn(async (_c: Channel, _n: number) => {}),
    },
    actions: {
      deleteMessages: vi.fn(async () => {}),
      revokeMessage: vi.fn(async () => {}),
      editMessage: vi.fn(async () => {}),
    },
    images: {
      addImage: vi.fn(),
      addImages: vi.fn(),
      setChannelImages: vi.fn(),
      deleteChannelImages: vi.fn(),
    },
    downloads: { enqueue: vi.fn(), notifyImageDone: vi.fn() },
    syncEvents: {
      subscribe: (l: (e: ImageDoneEvent | { type: string }) => void) => {
        listeners.sync.push(l);
        return () => remove(listeners.sync, l);
      },
    },
    typing: {
      getFakeTypingMessage: () => typer,
      addTypingListener: (l: (c: Channel, t: boolean) => void) => listeners.typing.push(l),
      removeTypingListener: (l: (c: Channel, t: boolean) => void) => remove(listeners.typing, l),
    },
    tasks: {
      addListener: (l: (t: { id: string; status: number }) => void) => listeners.task.push(l),
      removeListener: (l: (t: { id: string; status: number }) => void) => remove(listeners.task, l),
    },
    members: {
      getChannelInfo: vi.fn((c: Channel): ChannelInfo | undefined => infos.get(c.getChannelKey())),
      fetchChannelInfo: vi.fn(async (_c: Channel) => {}),
      getSubscribes: vi.fn((_c: Channel): Subscriber[] => subscribers),
      syncSubscribes: vi.fn(async (_c: Channel) => {}),
      fetchSubscribers: vi.fn(async (_c: Channel, _page: number, _limit: number) => subscribers),
      setSubscribersCache: vi.fn(),
      addSubscriberChangeListener: (l: (c: Channel) => void) => listeners.members.push(l),
      removeSubscriberChangeListener: (l: (c: Channel) => void) => remove(listeners.members, l),
      putChannelInfo: vi.fn((info: ChannelInfo) => {
        infos.set(info.channel.getChannelKey(), info);
      }),
      avatarURL: (uid: string) => `users/${uid}/avatar`,
    },
    reportDoneReminders: vi.fn(),
    onClearChannelMessages: (handler: (c: Channel) => void) => {
      listeners.clear.push(handler);
      return () => remove(listeners.clear, handler);
    },
    filterText: (text: string) => text.replace(/bad/g, "***"),
    receiptEnabled: () => false,
    notifyMessageDeleted: vi.fn(),
    imageURL: (path: string) => `https://chat.example/${path}`,
    isEphemeralGameMessage: () => false,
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
    infos,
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

function remove<T>(list: T[], item: T): void {
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}

/** Lets pending promises, the render microtasks and the after-render callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
