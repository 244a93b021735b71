import { afterEach, describe, expect, it } from "vitest";
import { Setting } from "../proto/setting";
import { RecvPacket, SendPacket } from "../proto/packets";
import { Channel } from "./channel";
import {
  MessageContentManager,
  registerAppContents,
  registerBuiltinContents,
} from "./content_manager";
import {
  MessageText,
  MessageGame,
  ScreenshotContent,
  SystemContent,
  MessageRedPacketExt,
  LottieSticker,
} from "./contents/basic";
import { ImageContent, VoiceContent } from "./contents/media";
import { MergeforwardContent } from "./contents/merge_forward";
import { UnknownContent } from "./contents/unknown";
import { Message } from "./message";
import { MAX_CONTENT_NESTING, Mention, type MessageContent } from "./message_content";
import { MessageStatus } from "./message_status";
import { registerModelContext, type ModelContext } from "./model_context";

const enc = (v: string) => new TextEncoder().encode(v);
const dec = (b: Uint8Array) => new TextDecoder().decode(b);

function managers() {
  const builtin = new MessageContentManager();
  registerBuiltinContents(builtin);
  const app = new MessageContentManager();
  registerBuiltinContents(app);
  registerAppContents(app);
  return { builtin, app };
}

const restoreContexts: (() => void)[] = [];
afterEach(() => {
  for (const restore of restoreContexts.splice(0).reverse()) restore();
});

/** Signs `self` in for one test, with the display names the application knows. */
function signedIn(self: string, names: Record<string, string> = {}): void {
  const context: ModelContext = { selfUid: () => self, displayName: (uid) => names[uid] };
  restoreContexts.push(registerModelContext(context));
}

function decode(manager: MessageContentManager, json: string): MessageContent {
  const r = manager.decodePayload(enc(json));
  if (!r.ok) throw new Error(r.error);
  return r.value;
}

describe("Channel", () => {
  it.each([
    ["g1-2", "g1", 2],
    ["u-1", "u", 1],
    ["a-b-c-2", "a-b-c", 2],
    ["-x-9", "-x", 9],
    ["--12", "-", 12],
  ])("key %s", (key, id, type) => {
    const c = Channel.fromChannelKey(key);
    expect(c && [c.channelID, c.channelType]).toEqual([id, type]);
    expect(new Channel(id, type).getChannelKey()).toBe(key);
    expect(new Channel(id, type).isEqual(c)).toBe(true);
  });

  it("a channel's key follows its fields when they change, and leaves its copies out", () => {
    const c = new Channel("a", 1);
    expect(c.getChannelKey()).toBe("a-1");
    c.channelID = "b";
    expect(c.getChannelKey()).toBe("b-1");
    c.channelType = 2;
    expect(c.getChannelKey()).toBe("b-2");
    expect(JSON.stringify(c)).toBe('{"channelID":"b","channelType":2}');
    expect(Object.keys({ ...c })).toEqual(["channelID", "channelType"]);
    const copy = Object.assign(Object.create(Channel.prototype) as Channel, c);
    expect(copy.getChannelKey()).toBe("b-2");
    expect(c).toEqual(new Channel("b", 2));
  });

  it("a key without '-' gives no channel", () => {
    expect(Channel.fromChannelKey("abc")).toBeUndefined();
  });
});

describe("content JSON and digests in effect", () => {
  const { app, builtin } = managers();
  it.each([
    [app, '{"type":1,"content":"hello"}', 1, "hello", '{"content":"hello","format":"","type":1}'],
    [
      app,
      '{"type":2,"width":3,"height":4,"url":"u","full":"f"}',
      2,
      "[图片]",
      '{"width":3,"height":4,"url":"u","full":"f","type":2}',
    ],
    [
      app,
      '{"type":3,"width":1,"height":2,"url":"g"}',
      3,
      "[动图]",
      '{"width":1,"height":2,"url":"g","type":3}',
    ],
    [
      builtin,
      '{"type":3,"width":1,"height":2,"url":"g"}',
      3,
      "[GIF]",
      '{"width":1,"height":2,"url":"g","type":3}',
    ],
    // the application's voice and location write back what they read (a forward keeps them)
    [
      app,
      '{"type":4,"url":"v.amr","second":5}',
      4,
      "[语音]",
      '{"url":"v.amr","second":5,"type":4}',
    ],
    [
      builtin,
      '{"type":4,"url":"a/v.mp3?x=1.2","duration":5}',
      4,
      "[语音]",
      '{"url":"a/v.mp3?x=1.2","duration":5,"waveform":"","format":"mp3","type":4}',
    ],
    [
      app,
      '{"type":5,"url":"v","cover":"c","size":9,"width":1,"height":2,"second":3}',
      5,
      "[小视频]",
      '{"url":"v","cover":"c","size":9,"width":1,"height":2,"second":3,"type":5}',
    ],
    [
      builtin,
      '{"type":5,"url":"v","duration":3}',
      5,
      "[视频]",
      '{"url":"v","duration":3,"width":0,"height":0,"type":5}',
    ],
    [
      app,
      '{"type":6,"lng":1,"lat":2,"title":"t"}',
      6,
      "[位置]",
      '{"lng":1,"lat":2,"title":"t","type":6}',
    ],
    [
      builtin,
      '{"type":6,"latitude":2,"longitude":1}',
      6,
      "[位置]",
      '{"latitude":2,"longitude":1,"type":6}',
    ],
    [
      app,
      '{"type":7,"uid":"u","name":"n","avatar":"a"}',
      7,
      "[名片]",
      '{"uid":"u","name":"n","avatar":"a","type":7}',
    ],
    [
      builtin,
      '{"type":7,"uid":"u","name":"n","avatar":"a","vercode":"v"}',
      7,
      "[名片] n",
      '{"uid":"u","name":"n","avatar":"a","vercode":"v","type":7}',
    ],
    [
      app,
      '{"type":8,"size":3,"name":"a.txt","url":"f"}',
      8,
      "[文件]",
      '{"size":3,"name":"a.txt","url":"f","type":8}',
    ],
    [
      builtin,
      '{"type":8,"name":"a.txt","url":"f"}',
      8,
      "[文件] a.txt",
      '{"url":"f","name":"a.txt","type":8}',
    ],
    [
      app,
      '{"type":9,"red_packet_id":"r1","description":"d"}',
      9,
      "[红包]",
      '{"redpacket_no":"r1","blessing":"d","type":9}',
    ],
    [app, '{"type":9,"redpacket_no":"r2"}', 9, "[红包]", '{"redpacket_no":"r2","type":9}'],
    [
      app,
      '{"type":12,"url":"l","category":"c","placeholder":"p","format":"f"}',
      12,
      "[贴图]",
      '{"url":"l","category":"c","placeholder":"p","format":"f","type":12}',
    ],
    [
      app,
      '{"type":13,"url":"l"}',
      12,
      "[贴图]",
      '{"url":"l","category":"","placeholder":"","format":"","type":12}',
    ],
    [app, '{"type":16,"org_name":"o"}', 16, "[邀请加入组织]", '{"type":16}'],
    [app, '{"type":98,"data":"AAE="}', 98, "[解密失败]", '{"data":"AAE=","type":98}'],
    [
      app,
      '{"type":99,"cmd":"typing","param":{"a":1}}',
      99,
      "",
      '{"cmd":"typing","param":{"a":1},"type":99}',
    ],
    [
      app,
      '{"type":101,"action":"bet","data":{"x":1},"schema_version":"2"}',
      101,
      "[游戏消息] bet",
      '{"action":"bet","data":{"x":1},"type":101}',
    ],
    [
      app,
      '{"type":101,"action":"a","schema_version":0}',
      101,
      "[游戏消息] a",
      '{"action":"a","type":101}',
    ],
    [
      app,
      '{"type":101,"action":"a","schema_version":3,"extra":{"k":1}}',
      101,
      "[游戏消息] a",
      '{"action":"a","extra":{"k":1},"schema_version":3,"type":101}',
    ],
    [app, '{"type":10}', 0, "[未知消息]", '{"type":0}'],
    [app, '{"type":9995}', 0, "[未知消息]", '{"type":0}'],
    [app, '{"type":21000}', 21000, "", '{"type":21000}'],
    [app, '{"content":"no type"}', 0, "[未知消息]", '{"type":0}'],
  ])("%#: %s", (manager, json, type, digest, written) => {
    const content = decode(manager, json);
    expect(content.contentType).toBe(type);
    expect(content.conversationDigest).toBe(digest);
    expect(dec(content.encode())).toBe(written);
  });

  it("keeps the received type of unknown contents", () => {
    const c = decode(app, '{"type":10}') as UnknownContent;
    expect(c).toBeInstanceOf(UnknownContent);
    expect(c.realContentType).toBe(10);
  });

  it("voice length comes from timeTrad, else second, else duration", () => {
    expect((decode(app, '{"type":4,"timeTrad":3,"second":4}') as VoiceContent).timeTrad).toBe(3);
    expect((decode(app, '{"type":4,"duration":6}') as VoiceContent).timeTrad).toBe(6);
    expect((decode(app, '{"type":4}') as VoiceContent).timeTrad).toBe(0);
  });

  it("a received type-13 sticker reads as 12", () => {
    expect(decode(app, '{"type":13}')).toBeInstanceOf(LottieSticker);
  });

  it.each([
    ["{0} 邀请 {1} 加入群聊", [{ name: "甲" }, { name: "乙" }], "甲 邀请 乙 加入群聊"],
    ["{0} 和 {0}", [{ name: "甲" }], "甲 和 {0}"],
    ["{0} 无名", [{}], " 无名"],
    ["没有占位", [], "没有占位"],
  ])("system text %s", (content, extra, shown) => {
    const c = decode(app, JSON.stringify({ type: 1500, content, extra }));
    expect(c).toBeInstanceOf(SystemContent);
    expect(c.contentType).toBe(1500);
    expect(c.conversationDigest).toBe(shown);
  });

  it.each([
    [{ loginUID: "me" }, "me", "", "你在聊天中截屏了"],
    [{ loginUID: "me", takerDisplayName: "备注" }, "u2", "名字", "备注在聊天中截屏了"],
    [{ loginUID: "me" }, "u2", "名字", "名字在聊天中截屏了"],
    [{ loginUID: "me", channelTitle: "群" }, "u2", "", "群在聊天中截屏了"],
    [{ loginUID: "me" }, "u2", "", "对方在聊天中截屏了"],
  ])("screenshot digest %#", (ctx, fromUID, fromName, digest) => {
    const c = decode(app, JSON.stringify({ type: 20, from_uid: fromUID, from_name: fromName }));
    expect((c as ScreenshotContent).digestFor(ctx)).toBe(digest);
  });

  it.each([
    ["me", "", {}, "你在聊天中截屏了"],
    ["u2", "名字", { u2: "备注" }, "备注在聊天中截屏了"],
    ["u2", "名字", { u3: "别人" }, "名字在聊天中截屏了"],
    ["u2", "", {}, "对方在聊天中截屏了"],
  ])(
    "the screenshot notice from %s reads as the signed-in user sees it",
    (from, name, names, digest) => {
      signedIn("me", names);
      const c = decode(app, JSON.stringify({ type: 20, from_uid: from, from_name: name }));
      expect(c.conversationDigest).toBe(digest);
    },
  );

  it("the screenshot notice of nobody signed in names the taker", () => {
    const c = decode(app, JSON.stringify({ type: 20, from_uid: "me", from_name: "我" }));
    expect(c.conversationDigest).toBe("我在聊天中截屏了");
  });
});

describe("common keys", () => {
  const { app } = managers();
  it.each([
    [{ all: true, uids: [] as string[] }, '{"all":1}'],
    [{ all: true, uids: ["a"] }, '{"all":1,"uids":["a"]}'],
    [{ all: false, uids: ["a", "b"] }, '{"uids":["a","b"]}'],
  ])("mention %j", (m, json) => {
    const text = new MessageText("hi");
    text.mention = Object.assign(new Mention(), m);
    expect(dec(text.encode())).toBe(`{"content":"hi","format":"","type":1,"mention":${json}}`);
  });

  it.each([
    [1, true],
    [2, false],
    [0, false],
  ])("a received mention with all=%i reads all=%s", (all, expected) => {
    const c = decode(app, JSON.stringify({ type: 1, content: "x", mention: { all, uids: ["u"] } }));
    expect(c.mention?.all).toBe(expected);
    expect(c.mention?.uids).toEqual(["u"]);
  });

  it("a reply round-trips with its quoted content and a 64-bit id", () => {
    const json =
      '{"type":1,"content":"re","reply":{"message_id":18446744073709551615,"message_seq":3,"from_uid":"u","from_name":"n","payload":{"type":2,"url":"p","width":1,"height":1}}}';
    const c = decode(app, json);
    expect(c.reply?.messageID).toBe("18446744073709551615");
    expect(c.reply?.content).toBeInstanceOf(ImageContent);
    expect(dec(c.encode())).toBe(
      '{"content":"re","format":"","type":1,"reply":{"message_id":18446744073709551615,"message_seq":3,"from_uid":"u","from_name":"n","payload":{"type":2,"url":"p","width":1,"height":1}}}',
    );
  });

  it.each([
    [[], [], "u", true],
    [["u"], [], "u", true],
    [["v"], [], "u", false],
    [[], ["u"], "u", false],
    [[], ["v"], "u", true],
  ])("visibles %j invisibles %j for %s: %s", (visibles, invisibles, uid, shown) => {
    const c = decode(app, JSON.stringify({ type: 1, content: "x", visibles, invisibles }));
    expect(c.isVisiable(uid)).toBe(shown);
    expect(dec(c.encode())).not.toContain("visibles");
  });

  it.each([
    ["invalid UTF-8", Uint8Array.of(0x7b, 0xff, 0x7d)],
    ["invalid JSON", enc("{not json")],
    ["not an object", enc("[1]")],
  ])("a payload with %s fails", (_name, bytes) => {
    expect(app.decodePayload(bytes).ok).toBe(false);
  });

  it("empty bytes give an undecoded UnknownContent", () => {
    const r = app.decodePayload(new Uint8Array(0));
    expect(r.ok && r.value).toBeInstanceOf(UnknownContent);
  });
});

describe("registry", () => {
  it("a later registration replaces the earlier; unknown types fall back", () => {
    const m = new MessageContentManager();
    expect(m.getMessageContent(1)).toBeInstanceOf(UnknownContent);
    registerBuiltinContents(m);
    expect(m.getMessageContent(9)).not.toBeInstanceOf(MessageRedPacketExt);
    registerAppContents(m);
    expect(m.getMessageContent(9)).toBeInstanceOf(MessageRedPacketExt);
    expect(m.getMessageContent(1000)).toBeInstanceOf(SystemContent);
    expect(m.getMessageContent(2001)).toBeInstanceOf(UnknownContent);
    expect(m.getMessageContent(99).contentType).toBe(99);
  });
});

describe("media and forwarding", () => {
  const { app } = managers();
  it("an image encodes its local url until the remote one is known", () => {
    const image = new ImageContent(undefined, "data:preview", 10, 20);
    image.localUrl = "blob:local";
    expect(dec(image.encode())).toBe('{"width":10,"height":20,"url":"blob:local","type":2}');
    image.url = "https://cdn/x.png";
    expect(dec(image.encode())).toBe('{"width":10,"height":20,"url":"https://cdn/x.png","type":2}');
    expect(dec(image.encode())).not.toContain("preview");
  });

  it("merge-forward keeps 64-bit ids and the forwarded payloads", () => {
    const json =
      '{"type":11,"channel_type":2,"users":[{"uid":"u","name":"n"}],"msgs":[{"message_id":9007199254740993,"from_uid":"u","timestamp":5,"payload":{"type":1,"content":"a","mention":{"all":1}}}]}';
    const c = decode(app, json) as MergeforwardContent;
    expect(c.msgs[0]?.messageID).toBe("9007199254740993");
    expect(c.msgs[0]?.content).toBeInstanceOf(MessageText);
    expect(c.msgs[0]?.content.mention).toBeUndefined();
    expect(c.conversationDigest).toBe("[合并转发]");
    expect(dec(c.encode())).toBe(
      '{"channel_type":2,"users":[{"uid":"u","name":"n"}],"msgs":[{"message_id":9007199254740993,"from_uid":"u","timestamp":5,"payload":{"type":1,"content":"a","mention":{"all":1}}}],"type":11}',
    );
  });

  it("decoding without a registry reads nested contents through the shared registry", () => {
    const reply = new MessageText().decode(
      enc(
        '{"type":1,"content":"re","reply":{"message_id":7,"from_uid":"u","payload":{"type":1,"content":"q"}}}',
      ),
    );
    const quoted = reply.ok ? reply.value.reply?.content : undefined;
    expect(quoted).toBeInstanceOf(MessageText);
    expect((quoted as MessageText).content).toBe("q");

    const json =
      '{"type":11,"channel_type":1,"users":[],"msgs":[{"message_id":1,"from_uid":"u","timestamp":2,"payload":{"type":1,"content":"a"}},{"message_id":2,"from_uid":"u","timestamp":3,"payload":{"type":2,"url":"i","width":1,"height":1}}]}';
    const first = new MergeforwardContent().decode(enc(json));
    if (!first.ok) throw new Error(first.error);
    const kinds = (c: MergeforwardContent) => c.msgs.map((m) => m.content.constructor.name);
    expect(kinds(first.value)).toEqual(["MessageText", "MessageImage"]);

    // forwarding the forwarded messages again keeps every payload
    const again = new MergeforwardContent(1, [], first.value.msgs).encode();
    expect(dec(again)).toContain('"payload":{"type":1,"content":"a"}');
    const second = new MergeforwardContent().decode(again);
    expect(second.ok && kinds(second.value)).toEqual(["MessageText", "MessageImage"]);
    expect(second.ok && (second.value.msgs[0]?.content as MessageText).content).toBe("a");
  });

  it("a message composed here is forwarded with its content's own JSON, and reads back", () => {
    const m = new Message();
    m.messageID = "12";
    m.content = new MessageText("x");
    const c = new MergeforwardContent(1, [], [m]);
    expect(dec(c.encode())).toBe(
      '{"channel_type":1,"users":[],"msgs":[{"message_id":12,"from_uid":"","timestamp":0,"payload":{"content":"x","format":"","type":1}}],"type":11}',
    );
    const back = decode(app, dec(c.encode())) as MergeforwardContent;
    expect(back.msgs[0]?.content).toBeInstanceOf(MessageText);
    expect((back.msgs[0]?.content as MessageText).content).toBe("x");
    expect(back.msgs[0]?.content.conversationDigest).toBe("x");
  });
});

describe("contents nested in contents", () => {
  const { app } = managers();
  /**
   * A text wrapped `depth` times, each wrap a reply's quote or a merged forward ("quoted merges":
   * merged forwards of merged forwards, quoted by a reply; a record of a merged forward reads no
   * quote of its own, so merges inside quotes is as deep as the two mix).
   */
  function nested(depth: number, kinds: "reply" | "merge" | "quoted merges"): string {
    let json = '{"type":1,"content":"innermost"}';
    for (let level = 0; level < depth; level++) {
      const merge = kinds === "merge" || (kinds === "quoted merges" && level < depth - 1);
      json = merge
        ? `{"type":11,"channel_type":1,"users":[],"msgs":[{"message_id":${level},"from_uid":"u","timestamp":1,"payload":${json}}]}`
        : `{"type":1,"content":"re ${level}","reply":{"message_id":${level},"from_uid":"u","payload":${json}}}`;
    }
    return json;
  }
  /** The contents from the outermost one down, as far as they were read. */
  function chain(content: MessageContent): MessageContent[] {
    const found: MessageContent[] = [];
    for (let c: MessageContent | undefined = content; c;) {
      found.push(c);
      c = c instanceof MergeforwardContent ? c.msgs[0]?.content : c.reply?.content;
    }
    return found;
  }

  it.each([
    // how it nests, levels, contents read (the outermost one, those inside it, the unknown one)
    ["reply", 3, 4],
    ["merge", MAX_CONTENT_NESTING, MAX_CONTENT_NESTING + 1],
    ["reply", MAX_CONTENT_NESTING + 1, MAX_CONTENT_NESTING + 2],
    ["quoted merges", 5_000, MAX_CONTENT_NESTING + 2],
    ["reply", 5_000, MAX_CONTENT_NESTING + 2],
    ["merge", 5_000, MAX_CONTENT_NESTING + 2],
  ] as const)("%s nested %i levels deep: %i contents are read", (kinds, depth, read) => {
    const found = chain(decode(app, nested(depth, kinds)));
    expect(found).toHaveLength(read);
    const innermost = found[found.length - 1] as MessageContent;
    if (depth <= MAX_CONTENT_NESTING) {
      expect((innermost as MessageText).content).toBe("innermost");
    } else {
      // the content past the limit is unknown content that read nothing below it
      expect(innermost).toBeInstanceOf(UnknownContent);
      expect((innermost as UnknownContent).realContentType).toBe(kinds === "reply" ? 1 : 11);
      expect(innermost.conversationDigest).toBe("[未知消息]");
    }
  });

  it.each(["merge", "reply"] as const)(
    "a %s 30,000 levels deep whose records carry 64-bit ids is read, the ids exact",
    (kind) => {
      const id = "1234567890123456789";
      const [open, close] =
        kind === "merge"
          ? [`{"type":11,"msgs":[{"message_id":${id},"from_uid":"u","payload":`, "}]}"]
          : [
              `{"type":1,"content":"re","reply":{"message_id":${id},"from_uid":"u","payload":`,
              "}}",
            ];
      const text = open.repeat(30_000) + '{"type":1,"content":"innermost"}' + close.repeat(30_000);
      const outer = decode(app, text);
      expect(chain(outer)).toHaveLength(MAX_CONTENT_NESTING + 2);
      const first =
        outer instanceof MergeforwardContent ? outer.msgs[0]?.messageID : outer.reply?.messageID;
      expect(first).toBe(id);
    },
  );

  it("the limit counts from where decoding starts, also without a registry given", () => {
    const reply = new MessageText().decode(enc(nested(5_000, "reply")));
    expect(reply.ok && chain(reply.value)).toHaveLength(MAX_CONTENT_NESTING + 2);
  });

  it("a class whose reader throws on a peer's object fails that payload, nothing more", () => {
    const manager = new MessageContentManager();
    registerBuiltinContents(manager);
    class Fragile extends MessageText {
      override decodeJSON(): void {
        throw new TypeError("cannot read the field");
      }
    }
    manager.register(77, () => new Fragile());
    const bad = manager.decodePayload(enc('{"type":77}'));
    expect(bad).toEqual({ ok: false, error: "content does not decode: cannot read the field" });
    expect(new Fragile().decode(enc('{"type":77}')).ok).toBe(false);
    expect(manager.decodePayload(enc('{"type":1,"content":"fine"}')).ok).toBe(true);
  });
});

describe("Message", () => {
  it("from a RECV", () => {
    const p = new RecvPacket();
    Object.assign(p, {
      reddot: true,
      syncOnce: true,
      fromUID: "me",
      channelID: "g",
      channelType: 2,
      messageID: "18446744073709551615",
      messageSeq: 4,
      timestamp: 9,
      clientMsgNo: "c",
    });
    p.setting = Setting.fromUint8(0x80);
    signedIn("me");
    const m = Message.fromRecv(p, new MessageText("x"));
    expect([m.header.reddot, m.header.syncOnce, m.header.dup, m.header.noPersist]).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect([m.messageID, m.messageSeq, m.timestamp, m.clientMsgNo, m.status, m.send]).toEqual([
      "18446744073709551615",
      4,
      9,
      "c",
      MessageStatus.Normal,
      true,
    ]);
    expect(m.channel.getChannelKey()).toBe("g-2");
    expect(m.setting.receiptEnabled).toBe(true);
    expect(m.contentType).toBe(1);
  });

  it("from the user's own SEND, decoding the payload when no content is given", () => {
    const { app } = managers();
    signedIn("me");
    const p = new SendPacket();
    Object.assign(p, {
      clientSeq: 3,
      clientMsgNo: "n",
      fromUID: "me",
      channelID: "u2",
      channelType: 1,
    });
    p.payload = new MessageGame().encode();
    const m = Message.fromSendPacket(p, undefined, app, 12_345_678);
    expect([m.header.reddot, m.clientSeq, m.status, m.timestamp, m.send]).toEqual([
      true,
      3,
      MessageStatus.Wait,
      12_345,
      true,
    ]);
    expect(m.content).toBeInstanceOf(MessageGame);
    const own = new MessageText("given");
    expect(Message.fromSendPacket(p, own).content).toBe(own);
  });

  it("is the user's own by its sender and whoever is signed in, also when built from records", () => {
    const m = new Message();
    m.fromUID = "me";
    expect(m.send).toBe(false);
    signedIn("me");
    expect(m.send).toBe(true);
    m.fromUID = "u2";
    expect(m.send).toBe(false);
    signedIn("u2");
    expect(m.send).toBe(true);
  });
});
