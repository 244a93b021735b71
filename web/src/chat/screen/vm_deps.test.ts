import BigNumber from "bignumber.js";
import { describe, expect, it, vi } from "vitest";
import { SendQueue } from "../../services/sync/send_queue";
import { Channel } from "../../im/model/channel";
import { ChannelInfo } from "../../im/managers/channel_info";
import { ImageContent } from "../../im/model/contents/media";
import { MessageGame, MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import { silentLogger } from "../../lib/log";
import { fail, ok } from "../../lib/result";
import type { SendAck } from "../view_model/ports";
import {
  buildConversationVMDeps,
  channelOfParam,
  CLEAR_CHANNEL_MESSAGES,
  isEphemeralGameMessage,
  receiptEnabledFor,
  toSendAck,
  type AckPacket,
  type VMSources,
} from "./vm_deps";

const channel = new Channel("u_bob", 1);

function message(seq: number, content: MessageContent = new MessageText(`m${seq}`)): Message {
  const m = new Message();
  m.channel = channel;
  m.messageSeq = seq;
  m.messageID = `id${seq}`;
  m.clientMsgNo = `c${seq}`;
  m.content = content;
  return m;
}

function game(action: string): Message {
  const content = new MessageGame();
  content.action = action;
  const m = message(1, new MessageText(""));
  m.content = content;
  return m;
}

function sources(overrides: Partial<VMSources> = {}) {
  const ackListeners: ((ack: AckPacket) => void)[] = [];
  const endpoints = new Map<string, (param: unknown) => unknown>();
  const marked: Channel[] = [];
  const s: VMSources = {
    sendQueue: new SendQueue(),
    chat: {
      send: vi.fn(),
      addMessageListener: vi.fn(),
      removeMessageListener: vi.fn(),
      addMessageStatusListener: (l) => ackListeners.push(l),
      removeMessageStatusListener: (l) => ackListeners.splice(ackListeners.indexOf(l), 1),
      addCMDListener: vi.fn(),
      removeCMDListener: vi.fn(),
      syncMessageExtras: async () => fail("链接断开"),
    },
    conversations: {
      openConversation: undefined,
      findConversation: () => undefined,
      createEmptyConversation: vi.fn(),
      addConversationListener: vi.fn(),
      removeConversationListener: vi.fn(),
      notifyConversationListeners: vi.fn(),
    },
    channels: {
      getChannelInfo: () => undefined,
      fetchChannelInfo: async () => ok("done"),
      setChannleInfoForCache: vi.fn(),
      notifyListeners: vi.fn(),
      getSubscribes: () => [],
      syncSubscribes: async () => ok("done"),
      addSubscriberChangeListener: vi.fn(),
      removeSubscriberChangeListener: vi.fn(),
      setSubscribersCache: vi.fn(),
    },
    tasks: { addListener: vi.fn(), removeListener: vi.fn() },
    reminders: { done: vi.fn(async () => undefined) },
    provider: {
      syncGetMessages: vi.fn(async () => []),
      syncMessagesFirstLoad: vi.fn(async () => ({ messages: [] })),
      deleteMessages: vi.fn(),
      revokeMessage: vi.fn(),
      editMessage: vi.fn(),
      markConversationUnread: vi.fn(),
    },
    subscribers: vi.fn(async () => []),
    store: {
      deleteMessage: vi.fn(),
      deleteMessagesByConversation: vi.fn(async () => {}),
      getMediaPaths: vi.fn(async () => new Map()),
    },
    sync: { persistMessage: vi.fn(), onEvent: () => () => {}, notifyImageDone: vi.fn() },
    downloads: { enqueue: vi.fn() },
    typing: {
      getFakeTypingMessage: () => undefined,
      addTypingListener: vi.fn(),
      removeTypingListener: vi.fn(),
    },
    images: {
      addImage: vi.fn(),
      addImages: vi.fn(),
      setChannelImages: vi.fn(),
      deleteChannelImages: vi.fn(),
    },
    setEndpoint: (sid, handler) => {
      endpoints.set(sid, handler);
      return () => endpoints.delete(sid);
    },
    notifyMessageDeleted: vi.fn(),
    markChannelInfoFresh: (c) => marked.push(c),
    avatarUser: (uid) => `users/${uid}/avatar`,
    imageURL: (p) => `http://sim/v1/${p}`,
    token: () => "token-alice",
    filterText: (t) => t,
    pageSize: 30,
    timers: { now: () => 0, setTimeout: () => 0, clearTimeout: () => {} },
    logger: silentLogger,
    ...overrides,
  };
  return { s, ackListeners, endpoints, marked };
}

describe("conversation view-model services over the page's", () => {
  it("gives the acknowledged 64-bit id as its exact decimal text and forgets a removed relay", () => {
    const { s, ackListeners } = sources();
    const deps = buildConversationVMDeps(s);
    const seen: SendAck[] = [];
    const listener = (ack: SendAck) => seen.push(ack);
    deps.chat.addMessageStatusListener(listener);
    ackListeners[0]?.({
      clientSeq: 3,
      messageID: new BigNumber("18446744073709551615"),
      messageSeq: 7,
      reasonCode: 1,
    });
    expect(seen[0]?.messageID.toString()).toBe("18446744073709551615");
    expect(seen[0]).toMatchObject({ clientSeq: 3, messageSeq: 7, reasonCode: 1 });
    deps.chat.removeMessageStatusListener(listener);
    expect(ackListeners).toHaveLength(0);
    const small = toSendAck({ clientSeq: 1, messageID: 5, messageSeq: 1, reasonCode: 1 } as never);
    expect(small.messageID.toString()).toBe("5");
  });

  it("keeps the media paths the store has for the first page, so the wraps show the local files", async () => {
    const picture = message(4, new ImageContent(undefined, "", 10, 10));
    const text = message(5);
    const getMediaPaths = vi.fn(
      async () =>
        new Map([["id4", { localPath: "/c/4.png", thumbPath: "/c/4_t.jpg", mediaStatus: "done" }]]),
    );
    const { s } = sources({
      store: { deleteMessage: vi.fn(), deleteMessagesByConversation: vi.fn(), getMediaPaths },
      provider: {
        ...sources().s.provider,
        syncMessagesFirstLoad: vi.fn(async () => ({ messages: [picture, text] })),
      },
    });
    const deps = buildConversationVMDeps(s);
    const page = await deps.pages.syncMessagesFirstLoad(channel, 30, () => {});
    expect(getMediaPaths).toHaveBeenCalledWith(["id4"]);
    expect(deps.wrap(page[0] as Message).localPath).toBe("/c/4.png");
    expect(deps.wrap(page[0] as Message).thumbPath).toBe("/c/4_t.jpg");
    expect(deps.wrap(page[1] as Message).localPath).toBeUndefined();
  });

  it("turns the IM client's failures into rejections the view-model logs", async () => {
    const { s } = sources({
      channels: { ...sources().s.channels, fetchChannelInfo: async () => fail("无此频道") },
    });
    const deps = buildConversationVMDeps(s);
    await expect(deps.chat.syncMessageExtras(channel, 0)).rejects.toThrow("链接断开");
    await expect(deps.members.fetchChannelInfo(channel)).rejects.toThrow("无此频道");
  });

  it("caches prefetched member names, tells the listeners and marks them fresh in the queue", () => {
    const { s, marked } = sources();
    const deps = buildConversationVMDeps(s);
    const info = new ChannelInfo();
    info.channel = new Channel("u_carol", 1);
    deps.members.putChannelInfo(info);
    expect(s.channels.setChannleInfoForCache).toHaveBeenCalledWith(info);
    expect(s.channels.notifyListeners).toHaveBeenCalledWith(info);
    expect(marked).toEqual([info.channel]);
  });

  it("queues thumbnails with the login token and reports them under the message id", () => {
    const { s } = sources();
    const deps = buildConversationVMDeps(s);
    const onDone = vi.fn();
    deps.downloads.enqueue({
      messageId: "id4",
      url: "http://sim/v1/a.png",
      currentLocalPath: null,
      priority: false,
      onDone,
    });
    const job = vi.mocked(s.downloads.enqueue).mock.calls[0]?.[0];
    expect(job).toMatchObject({ messageId: "id4", token: "token-alice", priority: false });
    job?.onDone?.({ local_path: "/l.png", thumb_path: "/t.jpg" });
    expect(onDone).toHaveBeenCalledWith({ localPath: "/l.png", thumbPath: "/t.jpg" });
  });

  it("reaches the open conversation through the clearChannelMessages endpoint", () => {
    const { s, endpoints } = sources();
    const deps = buildConversationVMDeps(s);
    const handler = vi.fn();
    const remove = deps.onClearChannelMessages(handler);
    endpoints.get(CLEAR_CHANNEL_MESSAGES)?.({ channel: { channelID: "u_bob", channelType: 1 } });
    endpoints.get(CLEAR_CHANNEL_MESSAGES)?.("nonsense");
    expect(handler).toHaveBeenCalledTimes(1);
    expect((handler.mock.calls[0]?.[0] as Channel).isEqual(channel)).toBe(true);
    remove();
    expect(endpoints.has(CLEAR_CHANNEL_MESSAGES)).toBe(false);
    expect(channelOfParam(channel)).toBe(channel);
  });

  it.each([
    ["issue.countdown", true],
    ["issue.drawing", true],
    ["order.placed", false],
    ["no.such.action", false],
  ])("game action %s is a passing event: %s", (action, ephemeral) => {
    expect(isEphemeralGameMessage(game(action))).toBe(ephemeral);
  });

  it("asks for read receipts only where the channel says receipt 1", () => {
    const info = new ChannelInfo();
    expect(receiptEnabledFor(undefined)).toBe(false);
    expect(receiptEnabledFor(info)).toBe(false);
    info.orgData = { receipt: 1 };
    expect(receiptEnabledFor(info)).toBe(true);
  });
});
