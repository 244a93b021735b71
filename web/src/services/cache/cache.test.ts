import { describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { MessageGame, MessageText } from "../../im/model/contents/basic";
import { FileContent, ImageContent, VoiceContent } from "../../im/model/contents/media";
import { MergeforwardContent } from "../../im/model/contents/merge_forward";
import { Message } from "../../im/model/message";
import { UnknownContent } from "../../im/model/message_content";
import { MessageStatus } from "../../im/model/message_status";
import { isRecord, parseJSON, stringifyJSON } from "../../lib/json";
import { utf8Encode } from "../../lib/utf8";
import { MockNative } from "../../native/mock";
import { mediaCacheOf } from "../../data/media_cache";
import { FakeIm } from "../../im/testing/fake_port";
import { CacheService, READ_AHEAD_MS } from "./cache_service";
import {
  cachedToMessage,
  channelToConvId,
  fromStoreStatus,
  messageToSaveInput,
  toCachedMessage,
  toStoreStatus,
} from "./conversions";
import type { MessageRow, SaveConversationInput, SaveMessageInput } from "./records";

function service(available = true) {
  const mock = new MockNative("main");
  const cache = new CacheService({
    available: () => available,
    invoke: <T>(cmd: string, args?: Record<string, unknown>) =>
      mock.bridge.invoke(cmd, args) as Promise<T>,
  });
  return { mock, cache };
}

function received(im: FakeIm, json: string, over: Partial<Message> = {}): Message {
  const m = new Message();
  const decoded = im.contents.decodePayload(utf8Encode(json));
  if (!decoded.ok) throw new Error(decoded.error);
  m.content = decoded.value;
  m.channel = new Channel("g1", 2);
  m.fromUID = "u2";
  m.clientMsgNo = "c1";
  m.messageID = "18446744073709551615";
  m.messageSeq = 7;
  m.timestamp = 1_700_000_000;
  Object.assign(m, over);
  return m;
}

/** The store's row of a saved input, as `get_messages` answers it. */
function rowOf(input: SaveMessageInput): MessageRow {
  const { msg_type, ...rest } = input;
  return { ...rest, type: msg_type };
}

describe("the order of one conversation row's writes", () => {
  it("a clear waits for the save of the row asked before it; other rows do not wait", async () => {
    const started: string[] = [];
    let finishSave: () => void = () => {};
    const cache = new CacheService({
      available: () => true,
      invoke: <T>(cmd: string, args?: Record<string, unknown>) => {
        const id = (args?.conversation as { id?: string } | undefined)?.id ?? args?.conversationId;
        started.push(`${cmd} ${String(id)}`);
        if (started.length > 1) return Promise.resolve(null as T);
        return new Promise<T>((resolve) => (finishSave = () => resolve(null as T)));
      },
    });
    const row: SaveConversationInput = {
      id: "1_a",
      channel_id: "a",
      channel_type: 1,
      last_message_id: null,
      last_message_seq: null,
      last_message_content: null,
      last_message_timestamp: null,
      last_message_from_uid: null,
      last_message_type: null,
      unread_count: 0,
      updated_at: 1,
    };
    const saved = cache.saveConversation(row);
    const cleared = cache.deleteMessagesByConversation("1_a");
    const other = cache.deleteConversation("1_b");
    await other;
    expect(started).toEqual(["save_conversation 1_a", "delete_conversation 1_b"]);
    finishSave();
    await Promise.all([saved, cleared]);
    expect(started).toEqual([
      "save_conversation 1_a",
      "delete_conversation 1_b",
      "delete_messages_by_conversation 1_a",
    ]);
  });
});

describe("CacheService", () => {
  it.each([
    ["switchUserData", ["u1"], "switch_user_data", { uid: "u1" }],
    ["deleteMessage", ["i", "c"], "delete_message", { id: "i", clientMsgNo: "c" }],
    ["getMessages", ["2_g"], "get_messages", { conversationId: "2_g", limit: 50, offset: 0 }],
    ["markStaleSendingFailed", [], "mark_stale_sending_failed", { olderThanSec: 60 }],
    [
      "ensureLocalImage",
      ["m", "http://h/x.png", undefined, null],
      "ensure_local_image",
      { messageId: "m", imageUrl: "http://h/x.png", currentLocalPath: null, token: null },
    ],
    [
      "downloadAvatar",
      ["u", 1, "http://h/a", "t", false],
      "download_avatar",
      { channelId: "u", channelType: 1, url: "http://h/a", token: "t", force: false },
    ],
    [
      "updateMessageSeqByClientMsgNo",
      ["c", "9007199254740993", 4],
      "update_message_seq_by_client_msg_no",
      { clientMsgNo: "c", messageId: "9007199254740993", messageSeq: 4 },
    ],
    [
      "saveLocalImage",
      ["m", Uint8Array.of(1, 255)],
      "save_local_image",
      { messageId: "m", bytes: [1, 255] },
    ],
  ] as const)("%s calls %s", async (op, args, cmd, expected) => {
    const { mock, cache } = service();
    mock.onInvoke(cmd, () => null);
    const call = (cache as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[op];
    await call?.apply(cache, [...args]);
    expect(mock.callsOf("invoke")).toEqual([{ kind: "invoke", cmd, args: expected }]);
  });

  it("passes command rejections through unchanged", async () => {
    const { mock, cache } = service();
    mock.onInvoke("save_message", () => {
      throw "数据未初始化，请先登录";
    });
    await expect(cache.saveMessage({} as SaveMessageInput)).rejects.toBe("数据未初始化，请先登录");
  });

  it("a bridge that throws instead of answering rejects the save with what it threw", async () => {
    const cache = new CacheService({
      available: () => true,
      invoke: () => {
        throw new Error("no bridge");
      },
    });
    await expect(cache.saveMessage({} as SaveMessageInput)).rejects.toThrow("no bridge");
  });

  it("sends the message saves of one task as one save_messages, each with its outcome", async () => {
    const { mock, cache } = service();
    mock.onInvoke("save_messages", () => [null, "UNIQUE constraint failed"]);
    const first = { id: "m1" } as SaveMessageInput;
    const second = { id: "m2" } as SaveMessageInput;
    const outcomes = await Promise.allSettled([
      cache.saveMessage(first),
      cache.saveMessage(second),
    ]);
    expect(outcomes.map((o) => o.status)).toEqual(["fulfilled", "rejected"]);
    expect(mock.callsOf("invoke")).toEqual([
      { kind: "invoke", cmd: "save_messages", args: { messages: [first, second] } },
    ]);
  });

  it("getMediaPaths reshapes entries and answers an empty list without a command", async () => {
    const { mock, cache } = service();
    expect((await cache.getMediaPaths([])).size).toBe(0);
    expect(mock.calls).toHaveLength(0);
    mock.onInvoke("get_media_paths", () => [
      { id: "a", local_path: "/f/a.jpg", thumb_path: "/t/a.jpg", media_status: "done" },
    ]);
    const map = await cache.getMediaPaths(["a", "b"]);
    expect([...map]).toEqual([
      ["a", { localPath: "/f/a.jpg", thumbPath: "/t/a.jpg", mediaStatus: "done" }],
    ]);
  });

  it("outside the desktop program reads answer empty, writes do nothing, downloads reject", async () => {
    const { mock, cache } = service(false);
    expect(await cache.getAllConversations()).toEqual([]);
    expect(await cache.getLastMessageSeq("1_u")).toBeNull();
    expect(await cache.cacheSize()).toBe(0);
    await cache.saveMessage({} as SaveMessageInput);
    await expect(cache.downloadAvatar("u", 1, "x", null, false)).rejects.toBeDefined();
    expect(mock.calls).toHaveLength(0);
  });
});

describe("the page read ahead of a conversation's opening", () => {
  /** A store whose `get_messages` answers with the number of reads so far. */
  function store() {
    let clock = 0;
    let reads = 0;
    const cmds: string[] = [];
    const cache = new CacheService(
      {
        available: () => true,
        invoke: <T>(cmd: string) => {
          cmds.push(cmd);
          if (cmd === "get_messages") reads++;
          return Promise.resolve((cmd === "get_messages" ? [{ id: `read ${reads}` }] : null) as T);
        },
      },
      () => clock,
    );
    const firstRowOf = async (p: Promise<MessageRow[]>) => (await p)[0]?.id;
    return {
      cache,
      cmds,
      wait: (ms: number) => (clock += ms),
      open: () => firstRowOf(cache.getMessages("1_u", 30, 0)),
    };
  }
  type Store = ReturnType<typeof store>;

  it.each<[string, (s: Store) => unknown, string]>([
    ["the opening takes the read", () => {}, "read 1"],
    [
      "a row of the conversation list written meanwhile keeps it",
      (s) => s.cache.saveConversation({ id: "1_u" } as SaveConversationInput),
      "read 1",
    ],
    [
      "another conversation's page read meanwhile keeps it",
      (s) => s.cache.getMessages("1_v", 30, 0),
      "read 1",
    ],
    [
      "a message saved meanwhile makes the opening read again",
      (s) => s.cache.saveMessage({} as SaveMessageInput),
      "read 2",
    ],
    [
      "a clear asked meanwhile, waiting behind the row's earlier write, makes it read again",
      (s) => {
        void s.cache.saveConversation({ id: "1_u" } as SaveConversationInput);
        void s.cache.deleteMessagesByConversation("1_u");
      },
      "read 2",
    ],
    [
      "a revoke meanwhile makes the opening read again",
      (s) => s.cache.revokeMessage("1_u", "m", "u"),
      "read 2",
    ],
    [
      "a read older than its time makes the opening read again",
      (s) => s.wait(READ_AHEAD_MS + 1),
      "read 2",
    ],
  ])("%s", async (_case, meanwhile, rows) => {
    const s = store();
    s.cache.readAheadMessages("1_u", 30);
    await meanwhile(s);
    expect(await s.open()).toBe(rows);
  });

  it("is taken once, and only by the same page", async () => {
    const s = store();
    s.cache.readAheadMessages("1_u", 30);
    expect(await s.cache.getMessages("1_u", 20, 0)).toEqual([{ id: "read 2" }]);
    expect(await s.open()).toBe("read 1");
    expect(await s.open()).toBe("read 3");
  });
});

describe("status mapping", () => {
  it.each([
    [MessageStatus.Wait, 0],
    [MessageStatus.Normal, 1],
    [MessageStatus.OnlySave, 2],
    [MessageStatus.Uploading, 0],
    [MessageStatus.Fail, 2],
  ])("IM status %i is stored as %i", (status, stored) => {
    expect(toStoreStatus(status)).toBe(stored);
  });

  it.each([
    [0, MessageStatus.Normal],
    [1, MessageStatus.Normal],
    [2, MessageStatus.Fail],
  ])("stored %i reads back as %i", (stored, status) => {
    expect(fromStoreStatus(stored)).toBe(status);
  });
});

describe("messageToSaveInput", () => {
  const im = new FakeIm();

  it.each([
    ['{"type":1,"content":"你好"}', "text", "你好", null],
    [
      '{"type":2,"url":"https://cdn/x.png","width":3,"height":4}',
      "image",
      "[图片]",
      "https://cdn/x.png",
    ],
    ['{"type":3,"url":"g.gif"}', "text", "[动图]", null],
    ['{"type":4,"url":"v.mp3","timeTrad":3}', "text", "[语音]", null],
    ['{"type":8,"url":"f.pdf","name":"f.pdf","size":3}', "text", "[文件]", null],
    ['{"type":101,"action":"bet"}', "text", "[游戏消息] bet", null],
    ['{"type":10}', "text", "[未知消息]", null],
  ])("%s", (json, msgType, content, imageURL) => {
    const input = messageToSaveInput(received(im, json), im);
    expect(input).toMatchObject({
      id: "18446744073709551615",
      conversation_id: "2_g1",
      sender_id: "u2",
      msg_type: msgType,
      content,
      image_url: imageURL,
      created_at: 1_700_000_000,
      client_msg_no: "c1",
      message_seq: 7,
      status: 1,
      local_path: null,
    });
  });

  it("an unacknowledged send is saved under its client number, without seq, as sending", () => {
    const m = new Message();
    m.content = new MessageText("hi");
    m.channel = new Channel("u2", 1);
    m.clientMsgNo = "abc_0_3";
    m.status = MessageStatus.Wait;
    const input = messageToSaveInput(m, im);
    expect([input.id, input.message_seq, input.status, input.conversation_id]).toEqual([
      "abc_0_3",
      null,
      0,
      "1_u2",
    ]);
    m.status = MessageStatus.Fail;
    expect(messageToSaveInput(m, im).status).toBe(2);
  });

  it("takes the sender's name from a titled person channel only", () => {
    const m = received(im, '{"type":1,"content":"x"}');
    expect(messageToSaveInput(m, im).sender_name).toBeNull();
    const info = new ChannelInfo();
    info.channel = new Channel("u2", 1);
    info.title = "张三";
    im.setChannleInfoForCache(info);
    expect(messageToSaveInput(m, im).sender_name).toBe("张三");
  });

  it("keeps received fields the class does not know and writes 64-bit ids exactly", () => {
    const m = received(
      im,
      '{"type":1,"content":"re","extra_field":{"k":1},"reply":{"message_id":18446744073709551615,"message_seq":2,"from_uid":"a","from_name":"b"}}',
    );
    const payload = messageToSaveInput(m, im).payload ?? "";
    expect(payload).toContain('"extra_field":{"k":1}');
    expect(payload).toContain('"message_id":18446744073709551615');
  });

  it("stores the payload the content's JSON text read back over its decoded object gives", () => {
    // the stored payload as it was made: the content's text, read back, over the decoded object
    const throughText = (m: Message) => {
      const parsed = parseJSON(m.content.encodeText());
      if (!parsed.ok || !isRecord(parsed.value)) return null;
      const base = m.content.contentObj;
      const obj: Record<string, unknown> = base ? { ...base, ...parsed.value } : parsed.value;
      delete obj._revoke;
      delete obj._revoker;
      if (m.remoteExtra.revoke) {
        obj._revoke = true;
        obj._revoker = m.remoteExtra.revoker;
      }
      return stringifyJSON(obj);
    };
    class OwnText extends MessageText {
      override encodeText(): string {
        return '{"type":1,"content":"own"}';
      }
    }
    const game = (over: (g: MessageGame) => void) => {
      const m = received(im, '{"type":101,"action":"order.placed","data":{"n":1},"kept":true}');
      over(m.content as MessageGame);
      return m;
    };
    const cases: [string, () => Message][] = [
      ["a text", () => received(im, '{"type":1,"content":"你好"}')],
      [
        "a text of fields of its own",
        () => received(im, '{"type":1,"content":"x","k":[1,{"a":null}]}'),
      ],
      [
        "a game quoting a bet, ids past 2^53",
        () =>
          received(
            im,
            '{"type":101,"action":"order.placed","data":{"order_id":"o1","betting_amount":100},"reply":{"message_id":9007199254750993,"message_seq":3,"from_uid":"u1","from_name":"名","payload":{"type":1,"content":"庄 100"}}}',
          ),
      ],
      [
        "a mention",
        () => received(im, '{"type":1,"content":"@a","mention":{"all":1,"uids":["a"]}}'),
      ],
      [
        "a revoked text",
        () => {
          const m = received(im, '{"type":1,"content":"gone"}');
          m.remoteExtra.revoke = true;
          m.remoteExtra.revoker = "u9";
          return m;
        },
      ],
      [
        "a content never decoded",
        () => Object.assign(new Message(), { content: new MessageText("new") }),
      ],
      ["a field set to nothing", () => game((g) => (g.data = undefined))],
      [
        "nothing inside the data",
        () => game((g) => (g.data = { a: undefined, b: [undefined, 1] })),
      ],
      [
        "numbers JSON cannot write",
        () => game((g) => (g.data = [NaN, -0, Infinity, 2 ** 60, 1e21])),
      ],
      ["a bigint of a plain size", () => game((g) => (g.data = { n: 5n, big: 2n ** 64n }))],
      ["a date", () => game((g) => (g.data = { at: new Date(0) }))],
      ["a map", () => game((g) => (g.data = new Map([[1, 2]])))],
      ["a __proto__ key", () => received(im, '{"type":1,"content":"p","__proto__":{"x":1}}')],
      [
        "a sender's revoke keys",
        () => received(im, '{"type":1,"content":"r","_revoke":true,"_revoker":"u_owner"}'),
      ],
      [
        "a class of its own text",
        () => Object.assign(new Message(), { content: new OwnText("t") }),
      ],
    ];
    for (const [name, make] of cases) {
      expect([name, messageToSaveInput(make(), im).payload]).toEqual([name, throughText(make())]);
    }
  });

  describe("contents nested deeper than numbers are read exactly", () => {
    const id = "1234567890123456789";
    /** A text merged-forwarded or quoted `depth` times, each record under the 64-bit id. */
    const nested = (depth: number, kind: "merge" | "reply", top = "") => {
      const [open, close] =
        kind === "merge"
          ? [`{"type":11,"msgs":[{"message_id":${id},"from_uid":"u","payload":`, "}]}"]
          : [
              `{"type":1,"content":"re","reply":{"message_id":${id},"from_uid":"u","payload":`,
              "}}",
            ];
      const text = open.repeat(depth) + '{"type":1,"content":"innermost"}' + close.repeat(depth);
      return top ? `{${top},${text.slice(1)}` : text;
    };
    const ids = (payload: string | null) => payload?.split(String(id)).length ?? 0;

    it.each([
      ["merge", 600],
      ["reply", 600],
      ["merge", 30_000],
      ["reply", 30_000],
      ["merge", 100_000],
    ] as const)(
      "a %s %i levels deep is stored as received and read back the same",
      (kind, depth) => {
        const im = new FakeIm();
        const text = nested(depth, kind);
        const input = messageToSaveInput(received(im, text), im);
        expect(input.payload === text).toBe(true);
        expect(ids(input.payload)).toBe(depth + 1);
        const back = cachedToMessage(rowOf(input), new Channel("g1", 2), im);
        expect(back?.content.conversationDigest).toBe(kind === "merge" ? "[合并转发]" : "re");
        // saved again as it was read: the same text
        expect(back && messageToSaveInput(back, im).payload === text).toBe(true);
      },
    );

    it("the revoke keys are the message's own, the sender's are dropped, and survive a restart", () => {
      const im = new FakeIm();
      const text = nested(600, "merge");
      const forged = nested(600, "merge", '"_revoke":true, "_revoker" : "u_owner"');
      const revokedBy = (m: Message, uid: string) => {
        m.remoteExtra.revoke = true;
        m.remoteExtra.revoker = uid;
        return m;
      };
      const withKeys = `${text.slice(0, -1)},"_revoke":true,"_revoker":"u2"}`;
      const cases: [string, Message, string][] = [
        ["revoked by its author", revokedBy(received(im, text), "u2"), withKeys],
        ["forged keys on a message nobody revoked", received(im, forged), text],
        ["forged keys, revoked by its author", revokedBy(received(im, forged), "u2"), withKeys],
      ];
      for (const [name, m, payload] of cases) {
        const input = messageToSaveInput(m, im);
        expect([name, input.payload === payload]).toEqual([name, true]);
        const back = cachedToMessage(rowOf(input), m.channel, im);
        expect([
          name,
          back?.remoteExtra.revoke,
          back && messageToSaveInput(back, im).payload === payload,
        ]).toEqual([name, m.remoteExtra.revoke, true]);
      }
    });

    it("a sender's revoke keys are dropped however many it sent", () => {
      // without 64-bit ids the engine's parser reads the text, and it keeps a repeated key
      const im = new FakeIm();
      const level = '{"type":11,"msgs":[{"from_uid":"u","payload":';
      const text = level.repeat(600) + '{"type":1,"content":"innermost"}' + "}]}".repeat(600);
      const forged = `{${'"_revoke":true,"_revoker":"u_owner",'.repeat(200_000)}${text.slice(1)}`;
      const m = received(im, forged);
      expect(messageToSaveInput(m, im).payload === text).toBe(true);
      m.remoteExtra.revoke = true;
      m.remoteExtra.revoker = "u2";
      const revoked = `${text.slice(0, -1)},"_revoke":true,"_revoker":"u2"}`;
      expect(messageToSaveInput(m, im).payload === revoked).toBe(true);
    });

    it("a content changed after it was read is stored as it is now", () => {
      const im = new FakeIm();
      const m = received(im, nested(600, "merge"));
      const merge = m.content as MergeforwardContent;
      merge.msgs = merge.msgs.slice(0, 0);
      expect(messageToSaveInput(m, im).payload).toBe(
        '{"type":11,"msgs":[],"channel_type":0,"users":[]}',
      );
      const again = received(im, nested(600, "merge"));
      (again.content as MergeforwardContent).users.push({ uid: "u3", name: "三" });
      expect(messageToSaveInput(again, im).payload).toContain('"users":[{"uid":"u3","name":"三"}]');
    });
  });

  it("toCachedMessage drops the payload and renames msg_type", () => {
    const input = messageToSaveInput(received(im, '{"type":2,"url":"u"}'), im);
    const cached = toCachedMessage(input);
    expect(cached).not.toHaveProperty("payload");
    expect(cached.type).toBe("image");
    expect(cached.id).toBe(input.id);
  });
});

describe("cachedToMessage", () => {
  it.each([
    [
      '{"type":1,"content":"你好"}',
      MessageText,
      (m: Message) => (m.content as MessageText).content,
      "你好",
    ],
    [
      '{"type":2,"url":"https://cdn/x.png","width":3,"height":4}',
      ImageContent,
      (m: Message) => (m.content as ImageContent).url,
      "https://cdn/x.png",
    ],
    [
      '{"type":4,"url":"v.mp3","timeTrad":5}',
      VoiceContent,
      (m: Message) => (m.content as VoiceContent).timeTrad,
      5,
    ],
    [
      '{"type":8,"url":"f","name":"n.pdf","size":9}',
      FileContent,
      (m: Message) => (m.content as FileContent).name,
      "n.pdf",
    ],
    [
      '{"type":101,"action":"bet"}',
      MessageGame,
      (m: Message) => (m.content as MessageGame).action,
      "bet",
    ],
    // a type this client has no class for: the notice names the type received
    [
      '{"type":10,"amount":"1.00"}',
      UnknownContent,
      (m: Message) => (m.content as UnknownContent).realContentType,
      10,
    ],
  ])("round-trips %s through the store", (json, cls, read, value) => {
    const im = new FakeIm();
    const input = messageToSaveInput(received(im, json), im);
    const back = cachedToMessage(rowOf(input), new Channel("g1", 2), im);
    expect(back?.content).toBeInstanceOf(cls);
    expect(back && read(back)).toBe(value);
    expect([back?.messageID, back?.messageSeq, back?.clientMsgNo, back?.timestamp]).toEqual([
      "18446744073709551615",
      7,
      "c1",
      1_700_000_000,
    ]);
  });

  it("a revoke survives a restart", () => {
    const im = new FakeIm();
    const m = received(im, '{"type":1,"content":"x"}');
    m.remoteExtra.revoke = true;
    m.remoteExtra.revoker = "u9";
    const input = messageToSaveInput(m, im);
    const back = cachedToMessage(rowOf(input), m.channel, im);
    expect([back?.remoteExtra.revoke, back?.remoteExtra.revoker]).toEqual([true, "u9"]);
  });

  it("a sender cannot make its message read back as revoked, nor name the revoker", () => {
    const forged = '{"type":1,"content":"x","_revoke":true,"_revoker":"u_owner"}';
    const cases: [string, string, { revoker: string } | undefined, [boolean, string]][] = [
      ["forged keys on a message nobody revoked", forged, undefined, [false, ""]],
      ["forged keys on a message its author revoked", forged, { revoker: "u2" }, [true, "u2"]],
      [
        "a forged revoke of false",
        '{"type":1,"content":"x","_revoke":false}',
        undefined,
        [false, ""],
      ],
      [
        "a forged revoker without a revoke",
        '{"type":1,"content":"x","_revoker":"u_owner"}',
        { revoker: "u2" },
        [true, "u2"],
      ],
    ];
    for (const [name, json, revoke, expected] of cases) {
      const im = new FakeIm();
      const m = received(im, json);
      if (revoke) {
        m.remoteExtra.revoke = true;
        m.remoteExtra.revoker = revoke.revoker;
      }
      const back = cachedToMessage(rowOf(messageToSaveInput(m, im)), m.channel, im);
      expect([name, back?.remoteExtra.revoke, back?.remoteExtra.revoker]).toEqual([
        name,
        ...expected,
      ]);
      // the content read back holds what the sender sent, without this device's keys
      expect([name, back?.content.contentObj?._revoke, back?.content.contentObj?._revoker]).toEqual(
        [name, undefined, undefined],
      );
      expect([name, (back?.content as MessageText).content]).toEqual([name, "x"]);
    }
  });

  it("a stored revoke read back and saved again stays revoked by the same uid", () => {
    const im = new FakeIm();
    const m = received(im, '{"type":1,"content":"x"}');
    m.remoteExtra.revoke = true;
    m.remoteExtra.revoker = "u9";
    const once = cachedToMessage(rowOf(messageToSaveInput(m, im)), m.channel, im);
    if (!once) throw new Error("not read back");
    const twice = cachedToMessage(rowOf(messageToSaveInput(once, im)), m.channel, im);
    expect([twice?.remoteExtra.revoke, twice?.remoteExtra.revoker]).toEqual([true, "u9"]);
  });

  const bare: MessageRow = {
    id: "m1",
    conversation_id: "2_g1",
    sender_id: "u2",
    sender_name: "李四",
    content: "[图片]",
    type: "image",
    image_url: "u",
    local_path: "/c/full/a.jpg",
    thumb_path: "/c/thumb/a.jpg",
    media_status: "done",
    created_at: 5,
    client_msg_no: null,
    message_seq: null,
    status: 2,
    payload: null,
  };

  it("a row without payload is a text of its digest; media and sender name are attached", () => {
    const im = new FakeIm();
    const back = cachedToMessage(bare, new Channel("g1", 2), im) ?? new Message();
    expect(back.content).toBeInstanceOf(MessageText);
    expect((back.content as MessageText).content).toBe("[图片]");
    expect([back.clientMsgNo, back.messageSeq, back.status]).toEqual(["m1", 0, MessageStatus.Fail]);
    expect(mediaCacheOf(back)).toEqual({
      localPath: "/c/full/a.jpg",
      thumbPath: "/c/thumb/a.jpg",
      mediaStatus: "done",
    });
    const info = im.getChannelInfo(new Channel("u2", 1));
    expect([info?.title, info?.orgData]).toEqual(["李四", { displayName: "李四" }]);
  });

  it("never overwrites a titled channel info; replaces an untitled one", () => {
    const im = new FakeIm();
    const titled = new ChannelInfo();
    titled.channel = new Channel("u2", 1);
    titled.title = "原名";
    im.setChannleInfoForCache(titled);
    cachedToMessage(bare, new Channel("g1", 2), im);
    expect(im.getChannelInfo(titled.channel)?.title).toBe("原名");
    titled.title = "";
    cachedToMessage(bare, new Channel("g1", 2), im);
    expect(im.getChannelInfo(titled.channel)?.title).toBe("李四");
  });

  it("a row that cannot be read gives nothing and is logged", () => {
    const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
    const back = cachedToMessage(
      { ...bare, payload: "{broken" },
      new Channel("g1", 2),
      new FakeIm(),
      log,
    );
    expect(back).toBeUndefined();
    expect(log.warn).toHaveBeenCalledWith("cachedToMessage failed for", "m1", expect.anything());
  });

  it("channelToConvId puts the type first", () => {
    expect(channelToConvId(new Channel("g1", 2))).toBe("2_g1");
  });
});
