import { afterEach, describe, expect, it, vi } from "vitest";
import { ok, fail } from "../lib/result";
import { ChannelInfo } from "../im/managers/channel_info";
import { Conversation } from "../im/managers/conversation";
import { Channel } from "../im/model/channel";
import { MessageText } from "../im/model/contents/basic";
import { Mention } from "../im/model/message_content";
import { Message, MessageExtra } from "../im/model/message";
import { stringifyJSON } from "../lib/json";
import { MessageStatus } from "../im/model/message_status";
import { ChannelInfoQueue } from "./channel_info_queue";
import { ConversationWrap } from "./conversation_wrap";
import { DefaultEmojiService, EMOJI_KEYS } from "./emoji";
import { BubblePosition, MessageWrap } from "./message_wrap";
import { ProviderListener } from "./provider_listener";
import { PartType, splitText, type Part } from "./text_parts";
import type { WrapContext } from "./wrap_context";
import type { StoredMessage } from "./media_cache";

afterEach(() => {
  vi.useRealTimers();
});

describe("ProviderListener", () => {
  it("coalesces the requests of one task into one re-render; the last callback runs", async () => {
    const model = new ProviderListener();
    const renders: ((() => void) | undefined)[] = [];
    model.listen((after) => renders.push(after));
    const a = () => {};
    const b = () => {};
    model.notifyListener(a);
    model.notifyListener(b);
    model.notifyListener();
    expect(renders).toEqual([]);
    await Promise.resolve();
    expect(renders).toEqual([b]);
    model.notifyListener();
    await Promise.resolve();
    expect(renders).toEqual([b, undefined]);
  });

  it("drops a pending re-render when the screen goes away", async () => {
    const model = new ProviderListener();
    const renders: unknown[] = [];
    model.listen((after) => renders.push(after));
    model.notifyListener(() => {});
    model.didUnMount();
    await Promise.resolve();
    expect(renders).toEqual([]);
  });
});

describe("channel-information queue", () => {
  function queue(answer: () => Promise<ReturnType<typeof ok> | ReturnType<typeof fail>>) {
    const calls: string[] = [];
    const q = new ChannelInfoQueue(async (channel) => {
      calls.push(channel.channelID);
      return answer();
    });
    return { q, calls };
  }
  const settle = () => new Promise((r) => setImmediate(r));

  it("refetches within a minute of a success only when forced; after a failure not even then", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    let result = ok("done");
    const { q, calls } = queue(async () => result);
    const c = new Channel("u1", 1);
    q.request(c);
    await settle();
    q.request(c);
    await settle();
    expect(calls).toEqual(["u1"]);
    q.request(c, true);
    await settle();
    expect(calls).toEqual(["u1", "u1"]);
    result = fail("500") as never;
    q.request(c, true);
    await settle();
    q.request(c, true);
    await settle();
    expect(calls).toHaveLength(3);
    vi.advanceTimersByTime(60_000);
    q.request(c, true);
    await settle();
    expect(calls).toHaveLength(4);
  });

  it("runs four at a time; the fifth starts when one settles; empty ids are ignored", async () => {
    const waiting: (() => void)[] = [];
    const { q, calls } = queue(
      () => new Promise((resolve) => waiting.push(() => resolve(ok("skipped")))),
    );
    q.request(new Channel("", 1));
    q.request(undefined);
    for (let i = 0; i < 6; i++) q.request(new Channel(`c${i}`, 2));
    q.request(new Channel("c0", 2));
    expect(calls).toEqual(["c0", "c1", "c2", "c3"]);
    waiting.shift()?.();
    await settle();
    expect(calls).toEqual(["c0", "c1", "c2", "c3", "c4"]);
    expect(q.runningCount).toBe(4);
  });
});

const ctx: WrapContext = {
  loginUID: () => "me",
  channelInfo: () => undefined,
  imageURL: (path) => "https://img.test/" + path,
  avatarTag: () => "7",
  avatarChannel: (c) => "default/" + c.channelID,
};

function message(fields: Partial<Message> & { text?: string; uids?: string[] } = {}): Message {
  const m = new Message();
  const content = new MessageText(fields.text ?? "hello");
  if (fields.uids) {
    content.mention = new Mention();
    content.mention.uids = fields.uids;
  }
  m.content = content;
  Object.assign(m, { ...fields, text: undefined, uids: undefined });
  return m;
}

describe("MessageWrap", () => {
  it.each([
    [0, 1_700_000_000, 1_000_001_700_000_000],
    [12, 1_700_000_000, 120_000],
  ])("seq %i at %i has order %i", (messageSeq, timestamp, order) => {
    expect(new MessageWrap(message({ messageSeq, timestamp }), undefined, ctx).order).toBe(order);
  });

  it("takes its media paths from the given record, else from the one the store attached", () => {
    const stored: StoredMessage = message({ messageSeq: 3 });
    stored.__mediaCache = {
      localPath: "/c/full/a.png",
      thumbPath: "/c/thumb/a.png",
      mediaStatus: "done",
    };
    const paths = (w: MessageWrap) => [w.localPath, w.thumbPath, w.mediaStatus];
    expect(paths(new MessageWrap(stored, undefined, ctx))).toEqual([
      "/c/full/a.png",
      "/c/thumb/a.png",
      "done",
    ]);
    const given = {
      local_path: "/c/full/b.png",
      thumb_path: "/c/thumb/b.png",
      media_status: "done",
    };
    expect(paths(new MessageWrap(stored, given, ctx))).toEqual([
      "/c/full/b.png",
      "/c/thumb/b.png",
      "done",
    ]);
    expect(paths(new MessageWrap(message({ messageSeq: 4 }), undefined, ctx))).toEqual([
      undefined,
      undefined,
      undefined,
    ]);
  });

  it("places bubbles by sender, day and revocation", () => {
    const day = new Date(2026, 4, 10, 12).getTime() / 1000;
    const wraps = [
      message({ fromUID: "a", timestamp: day - 86_400 }),
      message({ fromUID: "a", timestamp: day }),
      message({ fromUID: "a", timestamp: day + 1 }),
      message({ fromUID: "a", timestamp: day + 2 }),
      message({ fromUID: "b", timestamp: day + 3 }),
      message({ fromUID: "a", timestamp: day + 4 }),
      message({ fromUID: "a", timestamp: day + 5 }),
    ].map((m) => new MessageWrap(m, undefined, ctx));
    wraps.forEach((w, i) => {
      w.preMessage = wraps[i - 1];
      w.nextMessage = wraps[i + 1];
    });
    (wraps[5] as MessageWrap).revoke = true;
    expect(wraps.map((w) => w.bubblePosition)).toEqual([
      BubblePosition.single,
      BubblePosition.first,
      BubblePosition.middle,
      BubblePosition.last,
      BubblePosition.single,
      BubblePosition.first,
      BubblePosition.single,
    ]);
    expect((wraps[1] as MessageWrap).dayKey).toBe(20260510);
  });

  it("reason code: 1 once sent, else the SENDACK's, else 0; send is the signed-in user", () => {
    const w = new MessageWrap(
      message({ fromUID: "me", status: MessageStatus.Wait }),
      undefined,
      ctx,
    );
    expect([w.reasonCode, w.send]).toEqual([0, true]);
    w.reasonCode = 4;
    expect(w.reasonCode).toBe(4);
    w.status = MessageStatus.Normal;
    expect(w.reasonCode).toBe(1);
  });

  it("splits only text messages, with mentions only when they carry ids", () => {
    const w = new MessageWrap(
      message({ text: "hi @bob and @carol", uids: ["u_bob"] }),
      undefined,
      ctx,
    );
    expect(w.parts).toEqual([
      { type: PartType.text, text: "hi " },
      { type: PartType.mention, text: "@bob", data: { uid: "u_bob" } },
      { type: PartType.text, text: " and " },
      { type: PartType.mention, text: "@carol", data: {} },
    ]);
    const other = message();
    other.content = new ConversationlessContent();
    expect(new MessageWrap(other, undefined, ctx).parts).toEqual([]);
  });

  it("shows its text, as written or as edited, through the list's mask; the message keeps it", () => {
    const mask = (text: string) => text.replaceAll("坏", "*");
    const edit = (m: Message, text: string) => {
      m.remoteExtra = Object.assign(new MessageExtra(), {
        isEdit: true,
        contentEdit: new MessageText(text),
      });
      return m;
    };
    const cases: [string, Message, string, string][] = [
      ["a text", message({ text: "坏话" }), "*话", '["*话"]'],
      ["an edited text", edit(message({ text: "好话" }), "坏话"), "*话", '["*话"]'],
      [
        "a mention kept apart",
        message({ text: "@bob 坏", uids: ["u_bob"] }),
        "@bob *",
        '["@bob"," *"]',
      ],
    ];
    for (const [name, m, digest, parts] of cases) {
      const written = stringifyJSON(m.content.encodeObject());
      const w = new MessageWrap(m, undefined, ctx);
      w.maskText(mask);
      expect([name, w.shownDigest, JSON.stringify(w.parts.map((p) => p.text))]).toEqual([
        name,
        digest,
        parts,
      ]);
      w.resetParts();
      expect([name, JSON.stringify(w.parts.map((p) => p.text))]).toEqual([name, parts]);
      expect([name, stringifyJSON(m.content.encodeObject())]).toEqual([name, written]);
    }
    // without a mask (outside the conversation) the text is shown as written
    expect(new MessageWrap(message({ text: "坏话" }), undefined, ctx).shownDigest).toBe("坏话");
  });
});

class ConversationlessContent extends MessageText {
  protected override fixedType(): number {
    return 2;
  }
}

const t = (text: string): Part => ({ type: PartType.text, text });
const link = (text: string, href = text): Part => ({ type: PartType.link, text, data: { href } });
const emoji = (text: string): Part => ({ type: PartType.emoji, text });

describe("text split", () => {
  it.each<[string, string, Part[]]>([
    ["plain", "just words", [t("just words")]],
    ["empty", "", []],
    [
      "a www link ends before the comma",
      "see www.example.com/a/b?x=1&y=2, ok",
      [
        t("see "),
        link("www.example.com/a/b?x=1&y=2", "http://www.example.com/a/b?x=1&y=2"),
        t(", ok"),
      ],
    ],
    ["www followed by a letter is no link", "wwwx.example.com", [t("wwwx.example.com")]],
    ["https at the start", "https://a.b/c. end", [link("https://a.b/c"), t(". end")]],
    ["ftp", "ftp://files.example.org/x", [link("ftp://files.example.org/x")]],
    [
      "other schemes are text",
      "javascript://a.b/x mailto:a@b.c",
      [t("javascript://a.b/x mailto:a@b.c")],
    ],
    ["a host without a dot is no link", "http://localhost/x", [t("http://localhost/x")]],
    ["emoji between words", "a😀b☺️c", [t("a"), emoji("😀"), t("b"), emoji("☺️"), t("c")]],
    ["U+263A alone is not the emoji", "x\u263Ay", [t("x\u263Ay")]],
    ["markup stays text", "<b>x</b>", [t("<b>x</b>")]],
  ])("%s", (_name, text, parts) => {
    expect(splitText(text)).toEqual(parts);
  });

  it("has 152 emoji, six of them with the variation selector", () => {
    const all = DefaultEmojiService.shared.getAllEmoji();
    expect(all).toHaveLength(152);
    expect(all[9]).toEqual({ key: "☺️", name: "0_9", image: "" });
    expect(EMOJI_KEYS.filter((k) => k.endsWith("\uFE0F"))).toEqual([
      "☺️",
      "☹️",
      "☠️",
      "✌️",
      "☝️",
      "✍️",
    ]);
  });
});

describe("ConversationWrap", () => {
  function wrap(info?: Partial<ChannelInfo>): ConversationWrap {
    const c = new Conversation();
    c.channel = new Channel("g1", 2);
    const channelInfo = info ? Object.assign(new ChannelInfo(), info) : undefined;
    return new ConversationWrap(c, { ...ctx, channelInfo: () => channelInfo });
  }

  it.each([
    [{ logo: "avatar/g1" }, "https://img.test/avatar/g1?v=7"],
    [{ logo: "avatar/g1?size=2" }, "https://img.test/avatar/g1?size=2&v=7"],
    [{ logo: "" }, "default/g1"],
    [undefined, "default/g1"],
  ])("avatar of %j", (info, url) => {
    expect(wrap(info).avatar).toBe(url);
  });

  it.each([
    [undefined, ""],
    [{ category: "solved", agent_uid: "x" }, "solved"],
    [{}, "new"],
    [{ category: "vip", agent_uid: "me" }, "assignMe"],
    [{ category: "vip" }, "vip"],
    [{ category: "vip", agent_uid: "other" }, "allAssigned"],
  ])("category of %j is %j", (orgData, category) => {
    expect(wrap(orgData ? { orgData } : undefined).category).toBe(orgData ? category : "");
  });
});

describe("content-type constants", () => {
  it("hold the front end's three and the wire types it shows", async () => {
    const { MessageContentTypeConst } = await import("./constants");
    expect(MessageContentTypeConst).toMatchObject({
      historySplit: -3,
      typing: -2,
      time: -1,
      image: 2,
    });
    expect(MessageContentTypeConst).toMatchObject({
      game: 101,
      approveGroupMember: 1009,
      rtcHangup: 9999,
    });
    expect(Object.keys(MessageContentTypeConst)).toHaveLength(32);
    expect("cmd" in MessageContentTypeConst || "text" in MessageContentTypeConst).toBe(false);
  });
});
