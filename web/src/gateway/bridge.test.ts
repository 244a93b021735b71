import { describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../im/managers/channel_info";
import { Conversation } from "../im/managers/conversation";
import { Channel } from "../im/model/channel";
import { MessageText } from "../im/model/contents/basic";
import { ImageContent, MessageImage } from "../im/model/contents/media";
import { Message } from "../im/model/message";
import { MessageContent } from "../im/model/message_content";
import type { NativeEvent } from "../native";
import {
  BRIDGE_FLAG,
  GatewayBridge,
  startBridgeOnce,
  type BridgeDeps,
  type SignedInUser,
} from "./bridge";
import { buildMessagePayload, messageText } from "./message_payload";

const USER: SignedInUser = { uid: "u_me", name: "Me", appId: "app1", token: "secret-login-token" };
const PNG_1x1 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

function conversation(
  id: string,
  type: number,
  timestamp: number,
  extra: Record<string, unknown> = {},
) {
  const c = new Conversation();
  c.channel = new Channel(id, type);
  c.timestamp = timestamp;
  c.unread = 1;
  c.extra = extra;
  return c;
}

function info(id: string, type: number, fields: Partial<ChannelInfo> = {}): ChannelInfo {
  const i = new ChannelInfo();
  i.channel = new Channel(id, type);
  Object.assign(i, fields);
  return i;
}

class FakeGateway {
  readonly calls: { cmd: string; args: Record<string, unknown> | undefined }[] = [];
  readonly listeners = new Map<string, ((event: NativeEvent<unknown>) => void)[]>();
  settings: () => unknown = () => ({ enabled: true, bindAddr: "127.0.0.1:9000", bearerToken: "t" });
  publishError: unknown;
  resolveError: unknown;

  invoke = (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ cmd, args });
    if (cmd === "get_gateway_settings") return Promise.resolve().then(this.settings);
    if (cmd === "gateway_publish_event" && this.publishError !== undefined)
      return Promise.reject(this.publishError);
    if (cmd.startsWith("gateway_resolve_") && this.resolveError !== undefined)
      return Promise.reject(this.resolveError);
    return Promise.resolve(null);
  };

  listen = <T>(event: string, cb: (event: NativeEvent<T>) => void) => {
    const list = this.listeners.get(event) ?? [];
    list.push(cb as (event: NativeEvent<unknown>) => void);
    this.listeners.set(event, list);
    return () => {};
  };

  deliver(event: string, payload: unknown): void {
    for (const cb of this.listeners.get(event) ?? []) cb({ event, payload });
  }

  published(): { event: string; payload: Record<string, unknown> }[] {
    return this.calls
      .filter((call) => call.cmd === "gateway_publish_event")
      .map((call) => call.args?.event as { event: string; payload: Record<string, unknown> });
  }

  answers(cmd: string): Record<string, unknown>[] {
    return this.calls
      .filter((call) => call.cmd === cmd)
      .map((call) => call.args?.response as Record<string, unknown>);
  }
}

function setup(overrides: Partial<BridgeDeps> = {}, im: Partial<BridgeDeps["im"]> = {}) {
  const gateway = new FakeGateway();
  const loginHooks: (() => void)[] = [];
  const messageListeners: ((message: Message) => void)[] = [];
  const sent: { content: MessageContent; channel: Channel }[] = [];
  const infos = new Map<string, ChannelInfo>();
  const rest = new Map<string, unknown>();
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  let user: SignedInUser | undefined = USER;
  const conversations: Conversation[] = [];
  const deps: BridgeDeps = {
    native: { invoke: gateway.invoke, listen: gateway.listen },
    signedIn: () => user,
    addOnLogin: (hook) => loginHooks.push(hook),
    apiBase: () => "http://127.0.0.1:7000/v1/",
    restGet: async (path) => {
      if (!rest.has(path)) throw new Error(`no route ${path}`);
      const answer = rest.get(path);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    im: {
      addMessageListener: (listener) => messageListeners.push(listener),
      send: async (content, channel) => {
        sent.push({ content, channel });
        const message = new Message();
        message.clientMsgNo = `no${sent.length}`;
        message.clientSeq = sent.length;
        message.fromUID = USER.uid;
        message.channel = channel;
        message.content = content;
        message.timestamp = 1_700_000_000;
        for (const listener of messageListeners) listener(message);
        return message;
      },
      conversations: () => conversations,
      getChannelInfo: (channel) => infos.get(channel.getChannelKey()),
      ...im,
    },
    loadImageDimensions: async () => ({ width: 1, height: 1 }),
    log,
    ...overrides,
  };
  const bridge = new GatewayBridge(deps);
  return {
    gateway,
    bridge,
    sent,
    log,
    rest,
    conversations,
    loginHooks,
    addInfo: (i: ChannelInfo) => infos.set(i.channel.getChannelKey(), i),
    signOut: () => {
      user = undefined;
    },
    signIn: () => {
      user = USER;
    },
    receive: (message: Message) => messageListeners.forEach((listener) => listener(message)),
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

async function request(t: ReturnType<typeof setup>, event: string, payload: unknown) {
  t.gateway.deliver(event, payload);
  await flush();
  await flush();
}

describe("gateway bridge requests", () => {
  it("answers every request of a signed-out user with its own text, once", async () => {
    const t = setup();
    t.signOut();
    await t.bridge.start();
    const cases: [string, string, string][] = [
      ["gateway://send-request", "gateway_resolve_send_request", "客户端未登录，无法发送消息"],
      [
        "gateway://top-group-request",
        "gateway_resolve_top_group_request",
        "客户端未登录，无法查询置顶群",
      ],
      [
        "gateway://group-list-request",
        "gateway_resolve_group_list_request",
        "客户端未登录，无法查询群列表",
      ],
      [
        "gateway://group-members-request",
        "gateway_resolve_group_member_request",
        "客户端未登录，无法查询群成员",
      ],
      [
        "gateway://send-image-request",
        "gateway_resolve_send_request",
        "客户端未登录，无法发送图片",
      ],
    ];
    for (const [i, [event, command, text]] of cases.entries()) {
      const before = t.gateway.answers(command).length;
      await request(t, event, {
        requestId: `r${i}`,
        targetId: "g1",
        targetType: "group",
        content: "x",
      });
      const answers = t.gateway.answers(command).slice(before);
      expect(answers).toEqual([{ requestId: `r${i}`, success: false, error: text }]);
    }
    expect(t.sent).toEqual([]);
  });

  it("sends a text to a group and answers with the new message before its acknowledgement", async () => {
    const t = setup();
    t.conversations.push(conversation("g1", 2, 10));
    t.addInfo(info("g1", 2, { title: "Team" }));
    await t.bridge.start();
    await request(t, "gateway://send-request", {
      requestId: "r1",
      targetType: "group",
      targetId: "g1",
      content: "hello",
    });
    expect(t.sent).toHaveLength(1);
    expect(t.sent[0]?.channel).toEqual(new Channel("g1", 2));
    expect((t.sent[0]?.content as MessageText).content).toBe("hello");
    expect(t.gateway.answers("gateway_resolve_send_request")).toEqual([
      {
        requestId: "r1",
        success: true,
        result: {
          requestId: "r1",
          targetType: "group",
          targetId: "g1",
          targetTitle: "Team",
          clientMsgNo: "no1",
          timestamp: 1_700_000_000,
        },
      },
    ]);
    // the gateway's own send is published back to local programs
    const events = t.gateway.published().filter((e) => e.event === "onGroupMessage");
    expect(events).toHaveLength(1);
    expect(events[0]?.payload).toMatchObject({ content: "hello", isSelf: true, targetId: "g1" });
  });

  it("sends a text to a person without a title", async () => {
    const t = setup();
    await t.bridge.start();
    await request(t, "gateway://send-request", {
      requestId: "r1",
      targetType: "user",
      targetId: "u2",
      content: "hi",
    });
    expect(t.sent[0]?.channel).toEqual(new Channel("u2", 1));
    const result = t.gateway.answers("gateway_resolve_send_request")[0]?.result as Record<
      string,
      unknown
    >;
    expect(result).not.toHaveProperty("targetTitle");
    expect(result).toMatchObject({ targetType: "user", targetId: "u2" });
  });

  it("answers failures with the thrown message or the fixed fallback, never as success", async () => {
    for (const [thrown, text] of [
      [new Error("链接已断开"), "链接已断开"],
      [new Error(""), "REDAD 发送失败"],
      [42, "REDAD 发送失败"],
    ] as const) {
      const t = setup({}, { send: () => Promise.reject(thrown) });
      await t.bridge.start();
      await request(t, "gateway://send-request", {
        requestId: "r",
        targetType: "user",
        targetId: "u",
        content: "c",
      });
      expect(t.gateway.answers("gateway_resolve_send_request")).toEqual([
        { requestId: "r", success: false, error: text },
      ]);
    }
  });

  it("answers the pinned group and the group list, or says there is no pinned group", async () => {
    const t = setup();
    await t.bridge.start();
    await request(t, "gateway://top-group-request", { requestId: "a" });
    await request(t, "gateway://group-list-request", { requestId: "b" });
    expect(t.gateway.answers("gateway_resolve_top_group_request")).toEqual([
      { requestId: "a", success: false, error: "当前没有可用的置顶群" },
    ]);
    expect(t.gateway.answers("gateway_resolve_group_list_request")).toEqual([
      { requestId: "b", success: true, groups: [] },
    ]);

    t.conversations.push(conversation("g1", 2, 5, { top: 1 }));
    await request(t, "gateway://top-group-request", { requestId: "c" });
    expect(t.gateway.answers("gateway_resolve_top_group_request")[1]).toEqual({
      requestId: "c",
      success: true,
      group: { channelId: "g1", title: "g1", unread: 1, timestamp: 5 },
    });
  });

  it("answers whole seconds for a group opened before it has a message", async () => {
    const t = setup();
    await t.bridge.start();
    // The conversation manager makes such a conversation with the time of day in milliseconds.
    t.conversations.push(conversation("g2", 2, 1_765_800_000.789, { top: 1 }));
    await request(t, "gateway://top-group-request", { requestId: "a" });
    await request(t, "gateway://group-list-request", { requestId: "b" });
    expect(t.gateway.answers("gateway_resolve_top_group_request")[0]).toMatchObject({
      group: { channelId: "g2", timestamp: 1_765_800_000 },
    });
    expect(t.gateway.answers("gateway_resolve_group_list_request")[0]).toMatchObject({
      groups: [{ channelId: "g2", timestamp: 1_765_800_000 }],
    });
  });

  it("answers a failing member sync with its message, else the fallback", async () => {
    const t = setup();
    t.rest.set("groups/g1/membersync?version=0&limit=10000", new Error("群不存在"));
    await t.bridge.start();
    await request(t, "gateway://group-members-request", { requestId: "m", targetId: "g1" });
    await request(t, "gateway://group-members-request", { requestId: "n", targetId: "g2" });
    expect(t.gateway.answers("gateway_resolve_group_member_request")).toEqual([
      { requestId: "m", success: false, error: "群不存在" },
      {
        requestId: "n",
        success: false,
        error: "no route groups/g2/membersync?version=0&limit=10000",
      },
    ]);
  });

  it("encodes the group id of a member request into one path segment", async () => {
    const t = setup();
    t.rest.set("groups/..%2Fusers/membersync?version=0&limit=10000", []);
    await t.bridge.start();
    await request(t, "gateway://group-members-request", { requestId: "m", targetId: "../users" });
    expect(t.gateway.answers("gateway_resolve_group_member_request")).toEqual([
      { requestId: "m", success: true, members: [] },
    ]);
  });

  it("sends an image to the pinned group, to a named group, or says why not", async () => {
    const t = setup();
    await t.bridge.start();
    const image = { fileName: "", mimeType: "", imageBase64: PNG_1x1 };
    await request(t, "gateway://send-image-request", { requestId: "i1", targetId: null, ...image });
    t.conversations.push(conversation("g1", 2, 5), conversation("g2", 2, 9, { top: 1 }));
    await request(t, "gateway://send-image-request", { requestId: "i2", targetId: "g9", ...image });
    await request(t, "gateway://send-image-request", { requestId: "i3", targetId: null, ...image });
    const answers = t.gateway.answers("gateway_resolve_send_request");
    expect(answers.slice(0, 2)).toEqual([
      { requestId: "i1", success: false, error: "当前没有可用的目标群" },
      { requestId: "i2", success: false, error: "未找到目标群" },
    ]);
    expect(answers[2]).toEqual({
      requestId: "i3",
      success: true,
      result: {
        requestId: "i3",
        targetType: "group",
        targetId: "g2",
        targetTitle: "g2",
        clientMsgNo: "no1",
        timestamp: 1_700_000_000,
      },
    });
    const content = t.sent[0]?.content as ImageContent;
    expect(content).toBeInstanceOf(ImageContent);
    expect(t.sent[0]?.channel).toEqual(new Channel("g2", 2));
    const file = content.file as File;
    expect(file.name).toBe("gateway-image.png");
    expect(file.type).toBe("image/png");
    expect(new Uint8Array(await file.arrayBuffer()).slice(1, 4)).toEqual(
      new TextEncoder().encode("PNG"),
    );
    expect(content.previewData).toBe(`data:image/png;base64,${PNG_1x1}`);
    expect([content.width, content.height]).toEqual([1, 1]);
  });

  it("answers an unreadable image with the size error and bad Base64 with its own error", async () => {
    const t = setup({ loadImageDimensions: () => Promise.reject(new Error("读取图片尺寸失败")) });
    t.conversations.push(conversation("g1", 2, 5));
    await t.bridge.start();
    await request(t, "gateway://send-image-request", {
      requestId: "i",
      targetId: "g1",
      fileName: "a.jpg",
      mimeType: "image/jpeg",
      imageBase64: PNG_1x1,
    });
    await request(t, "gateway://send-image-request", {
      requestId: "j",
      targetId: "g1",
      fileName: "a.png",
      mimeType: "image/png",
      imageBase64: "not base64!",
    });
    const answers = t.gateway.answers("gateway_resolve_send_request");
    expect(answers[0]).toEqual({ requestId: "i", success: false, error: "读取图片尺寸失败" });
    expect(answers[1]).toMatchObject({ requestId: "j", success: false });
    expect(t.sent).toEqual([]);
  });

  it("logs an answer that cannot be delivered and does not answer again", async () => {
    const t = setup();
    t.gateway.resolveError = "未知 requestId: r";
    await t.bridge.start();
    await request(t, "gateway://group-list-request", { requestId: "r" });
    expect(t.gateway.answers("gateway_resolve_group_list_request")).toHaveLength(1);
    expect(t.log.error).toHaveBeenCalledWith("回传群列表结果失败", "未知 requestId: r");
  });
});

describe("gateway bridge publishing", () => {
  function textMessage(channel: Channel, from: string, text: string): Message {
    const m = new Message();
    m.channel = channel;
    m.fromUID = from;
    m.clientMsgNo = "c1";
    m.content = new MessageText(text);
    m.timestamp = 100;
    return m;
  }

  it("publishes the login at start and every reported message while enabled", async () => {
    const t = setup();
    await t.bridge.start();
    t.receive(textMessage(new Channel("g1", 2), "u_other", "in group"));
    t.receive(textMessage(new Channel("u_other", 1), "u_other", "in person"));
    await flush();
    expect(t.gateway.published().map((e) => e.event)).toEqual([
      "onLogin",
      "onGroupMessage",
      "onMessage",
    ]);
    expect(t.gateway.published()[0]?.payload).toEqual({
      uid: "u_me",
      name: "Me",
      appId: "app1",
      apiBase: "http://127.0.0.1:7000/v1/",
      token: "secret-login-token",
    });
  });

  it("publishes nothing while disabled, and the login at once when enabled", async () => {
    const t = setup();
    t.gateway.settings = () => ({ enabled: false, bindAddr: "127.0.0.1:9000", bearerToken: "t" });
    await t.bridge.start();
    t.receive(textMessage(new Channel("g1", 2), "u_other", "not published"));
    t.loginHooks.forEach((hook) => hook());
    expect(t.gateway.published()).toEqual([]);

    t.gateway.deliver("gateway://settings-changed", { enabled: true });
    expect(t.gateway.published().map((e) => e.event)).toEqual(["onLogin"]);
    // a repeated "enabled" is no change: no second login
    t.gateway.deliver("gateway://settings-changed", { enabled: true });
    t.receive(textMessage(new Channel("g1", 2), "u_other", "published"));
    expect(t.gateway.published().map((e) => e.event)).toEqual(["onLogin", "onGroupMessage"]);

    t.gateway.deliver("gateway://settings-changed", { enabled: false });
    t.receive(textMessage(new Channel("g1", 2), "u_other", "not again"));
    expect(t.gateway.published()).toHaveLength(2);
  });

  it("keeps publishing off when the settings cannot be read", async () => {
    const t = setup();
    t.gateway.settings = () => {
      throw new Error("no gateway");
    };
    await t.bridge.start();
    t.receive(textMessage(new Channel("g1", 2), "u_other", "x"));
    expect(t.gateway.published()).toEqual([]);
  });

  it("publishes the login from the sign-in hook, not before sign-in", async () => {
    const t = setup();
    t.signOut();
    await t.bridge.start();
    expect(t.gateway.published()).toEqual([]);
    t.signIn();
    t.loginHooks.forEach((hook) => hook());
    expect(t.gateway.published().map((e) => e.event)).toEqual(["onLogin"]);
  });

  it("ignores a broadcast without listeners and logs other failures without the token", async () => {
    const t = setup();
    t.gateway.publishError = "【Gateway】本地网关广播失败（非 IM SDK 错误）: channel closed";
    await t.bridge.start();
    await flush();
    expect(t.log.warn).not.toHaveBeenCalled();

    t.gateway.publishError = "invalid args";
    t.bridge.publishLogin();
    await flush();
    expect(t.log.warn).toHaveBeenCalledWith("发布 onLogin 失败（非 IM SDK 错误）", "invalid args");
    expect(JSON.stringify(t.log.warn.mock.calls)).not.toContain(USER.token);
  });

  it("starts once per page", () => {
    const page = {};
    const start = vi.fn(async () => {});
    const make = () => ({ start }) as unknown as GatewayBridge;
    expect(startBridgeOnce(page, make)).toBe(true);
    expect(startBridgeOnce(page, make)).toBe(false);
    expect(start).toHaveBeenCalledTimes(1);
    expect((page as Record<string, unknown>)[BRIDGE_FLAG]).toBe(true);
  });
});

describe("message payload", () => {
  function message(content: MessageContent, fields: Partial<Message> = {}): Message {
    const m = new Message();
    m.channel = new Channel("g1", 2);
    m.fromUID = "u2";
    m.clientMsgNo = "c9";
    m.timestamp = 77;
    m.content = content;
    Object.assign(m, fields);
    return m;
  }

  class DecodedContent extends MessageContent {}

  /** A content of another type as decoded from the wire: it keeps its whole JSON object. */
  function decoded(type: number, obj: Record<string, unknown>): MessageContent {
    const content = new DecodedContent();
    content.contentType = type;
    content.contentObj = obj as MessageContent["contentObj"];
    return content;
  }

  const lookup = (i: ChannelInfo[]) => (channel: Channel) =>
    i.find((x) => x.channel.getChannelKey() === channel.getChannelKey());

  it("builds the payload per content type", () => {
    const image = new MessageImage();
    image.url = "https://files/x.png";
    const local = new ImageContent(new Blob([]), "data:image/png;base64,AA==", 1, 1);
    const sticker = decoded(12, { type: 12, content: "[贴图]" });
    const blankCard = decoded(7, { type: 7, content: "  " });
    const cases: [MessageContent, Record<string, unknown>][] = [
      [new MessageText("hi"), { msgType: "text", content: "hi" }],
      [new MessageText(""), { msgType: "text", content: "" }],
      [image, { msgType: "image", content: "[contentType:2]", imageUrl: "https://files/x.png" }],
      [local, { msgType: "image", imageUrl: "" }],
      [sticker, { msgType: "contentType:12", content: "[贴图]" }],
      [blankCard, { msgType: "contentType:7", content: "[contentType:7]" }],
    ];
    for (const [content, expected] of cases) {
      const payload = buildMessagePayload(message(content), "u_me", () => undefined);
      expect(payload).toMatchObject(expected);
      if (expected.msgType !== "image") expect(payload).not.toHaveProperty("imageUrl");
    }
  });

  it("carries ids once known, the sender's display name and who sent it", () => {
    const infos = [
      info("u2", 1, { title: "Bob", orgData: { displayName: "Bobby" } }),
      info("u3", 1, { title: "Carol" }),
    ];
    const pending = buildMessagePayload(message(new MessageText("x")), "u_me", lookup(infos));
    expect(pending).toEqual({
      clientMsgNo: "c9",
      timestamp: 77,
      content: "x",
      msgType: "text",
      senderName: "Bobby",
      targetType: "group",
      targetId: "g1",
      fromUid: "u2",
      isSelf: false,
    });
    const acked = buildMessagePayload(
      message(new MessageText("x"), {
        messageID: "1234567890123456789",
        messageSeq: 8,
        fromUID: "u3",
        channel: new Channel("u3", 1),
      }),
      "u3",
      lookup(infos),
    );
    expect(acked).toMatchObject({
      messageId: "1234567890123456789",
      messageSeq: 8,
      senderName: "Carol",
      targetType: "user",
      isSelf: true,
    });
    expect(messageText(message(new MessageText("plain")))).toBe("plain");
  });
});
