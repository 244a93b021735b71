import { describe, expect, it, vi } from "vitest";
import { silentLogger } from "../lib/log";
import { Channel } from "../im/model/channel";
import {
  clickCounter,
  clickMessage,
  entryText,
  keptPosition,
  newestFirst,
  startPosition,
} from "./bar_logic";
import { userDisplayName } from "./display_name";
import { mergePinnedSync, type PinnedEntry } from "./pinned_entry";
import { NOT_SYNCED_YET, PinnedService } from "./pinned_service";

const entry = (id: string, over: Partial<PinnedEntry> = {}): PinnedEntry => ({
  messageId: id,
  messageSeq: 1,
  channelId: "g1",
  channelType: 2,
  pinnedAt: 1000,
  version: 1,
  content: `text ${id}`,
  contentType: 1,
  fromUID: "u1",
  ...over,
});

describe("merging a synchronisation answer", () => {
  const stored = [entry("1"), entry("2")];
  const ids = (list: PinnedEntry[] | undefined) => list?.map((e) => e.messageId);

  it.each([
    [
      "an empty list keeps the entries and stores the version",
      { version: 7, pinned_messages: [] },
      7,
      undefined,
    ],
    ["no list at all keeps them too", {}, undefined, undefined],
    [
      "a deleted entry goes",
      { version: 8, pinned_messages: [{ message_id: 1, is_deleted: 1 }] },
      8,
      ["2"],
    ],
    [
      "a camel-case deletion goes too",
      { pinnedMessages: [{ messageId: "2", isDeleted: true }] },
      undefined,
      ["1"],
    ],
    [
      "a repeated entry is replaced and appended",
      { version: 9, pinned_messages: [{ message_id: "1", is_deleted: 0, message_seq: 5 }] },
      9,
      ["2", "1"],
    ],
    [
      "a new camel-case entry is appended",
      { pinnedMessages: [{ messageId: "3", isDeleted: false, messageSeq: 3 }] },
      undefined,
      ["1", "2", "3"],
    ],
  ])("%s", (_name, answer, version, list) => {
    const merged = mergePinnedSync(stored, answer, 5000);
    expect(merged.version).toBe(version);
    expect(ids(merged.entries)).toEqual(list);
  });

  it("takes content from the answer's message, else from the kept entry; times and versions fall back", () => {
    const merged = mergePinnedSync(
      [entry("1", { content: "kept", fromUID: "u9" })],
      {
        version: 4,
        pinned_messages: [
          { message_id: "1", is_deleted: 0, channel_id: "g1", channel_type: 2 },
          { message_id: 12345678901234567890n, is_deleted: 0, created_at: 42, version: 3 },
          { message_id: "7", is_deleted: 0, created_at: "2026-01-02T03:04:05.000Z" },
        ],
        messages: [
          {
            message_id: 12345678901234567890n,
            from_uid: "u2",
            payload: { type: 1, content: "hello" },
          },
          { message_id: "7", from_uid: "u3", payload: { type: 2, url: "x.png" } },
        ],
      },
      5000,
    );
    expect(merged.entries).toEqual([
      expect.objectContaining({
        messageId: "1",
        content: "kept",
        fromUID: "u9",
        pinnedAt: 5000,
        version: 4,
      }),
      expect.objectContaining({
        messageId: "12345678901234567890",
        content: "hello",
        fromUID: "u2",
        pinnedAt: 42,
        version: 3,
      }),
      expect.objectContaining({
        messageId: "7",
        content: "",
        contentType: 2,
        fromUID: "u3",
        pinnedAt: Date.parse("2026-01-02T03:04:05.000Z"),
      }),
    ]);
  });
});

function service(role?: number) {
  const items = new Map<string, string>();
  const post = vi.fn(
    async (_path: string, _body: Record<string, unknown>): Promise<unknown> => ({}),
  );
  const s = new PinnedService({
    post,
    store: { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) },
    selfUid: () => "me",
    selfName: () => "我",
    myGroupRole: () => role,
    now: () => 9000,
    logger: silentLogger,
  });
  return { s, post, items };
}

const group = new Channel("g1", 2);
const message = (seq: number) => ({
  messageID: "m1",
  messageSeq: seq,
  channel: group,
  fromUID: "u1",
  contentType: 1,
  pinnedText: "hi",
});

describe("the pinned service", () => {
  it("refuses a message without its sequence before any request", async () => {
    const { s, post } = service(1);
    await expect(s.togglePinnedMessage(message(0))).rejects.toMatchObject({
      msg: NOT_SYNCED_YET,
      status: 400,
    });
    expect(post).not.toHaveBeenCalled();
  });

  it("pins, then unpins, storing one copy per channel and telling the listeners", async () => {
    const { s, post, items } = service(1);
    const heard: string[] = [];
    s.addListener(() => {
      throw new Error("a broken listener");
    });
    s.addListener((c) => heard.push(c.channelID));
    await s.togglePinnedMessage(message(5));
    expect(post.mock.calls.map((c) => c[0])).toEqual(["message/pinned", "message/pinned/sync"]);
    expect(post.mock.calls[0]?.[1]).toEqual({
      message_id: "m1",
      message_seq: 5,
      channel_id: "g1",
      channel_type: 2,
    });
    expect(s.getPinnedMessages(group)).toEqual([
      expect.objectContaining({
        messageId: "m1",
        version: 1,
        pinnedAt: 9000,
        pinnedByUID: "me",
        pinnedByName: "我",
        content: "hi",
      }),
    ]);
    expect(s.isMessagePinned(message(5))).toBe(true);
    await s.togglePinnedMessage(message(5));
    expect(s.getPinnedMessages(group)).toEqual([]);
    expect(heard).toEqual(["g1", "g1"]);
    expect([...items.keys()]).toEqual(["vn_pinned_messages_2_g1"]);
  });

  it("a failed pin is passed on and changes nothing; clearing empties the list and the version", async () => {
    const { s, post, items } = service(1);
    post.mockRejectedValueOnce({ msg: "不行" });
    await expect(s.togglePinnedMessage(message(5))).rejects.toEqual({ msg: "不行" });
    expect(s.getPinnedMessages(group)).toEqual([]);
    items.set("vn_pinned_messages_2_g1", JSON.stringify([entry("1")]));
    items.set("vn_pinned_version_2_g1", "6");
    await s.syncPinnedMessages(group);
    expect(post).toHaveBeenLastCalledWith("message/pinned/sync", {
      version: 6,
      channel_id: "g1",
      channel_type: 2,
    });
    await s.clearAllPinnedMessages(group);
    expect([s.getPinnedMessages(group), s.storedVersion(group)]).toEqual([[], 0]);
  });

  it.each([
    ["a group owner", 2, 1, true],
    ["a group manager", 2, 2, true],
    ["a plain member", 2, 0, false],
    ["someone without a member record", 2, undefined, false],
    ["anyone in a one-to-one chat", 1, undefined, true],
  ])("%s may pin: %s", (_who, type, role, allowed) => {
    expect(service(role).s.checkPinnedPermission(new Channel("c", type))).toBe(allowed);
  });
});

describe("the pinned bar's rules", () => {
  it("shows newest first and cuts long texts at 80 characters", () => {
    expect(
      newestFirst([
        entry("a", { pinnedAt: 1 }),
        entry("b", { pinnedAt: 3 }),
        entry("c", { pinnedAt: 2 }),
      ]).map((e) => e.messageId),
    ).toEqual(["b", "c", "a"]);
    expect(entryText(entry("x", { content: "a".repeat(80) }))).toBe("a".repeat(80));
    expect(entryText(entry("x", { content: "a".repeat(81) }))).toBe(`${"a".repeat(80)}...`);
    expect(entryText(entry("x", { contentType: 2 }))).toBe("[图片]");
    expect(entryText(entry("123456789abc", { content: "", contentType: 8 }))).toBe(
      "置顶消息 (56789abc)",
    );
  });

  it.each([
    ["two clicks within two seconds move on", [0, 1500], [0, 1]],
    ["three seconds apart jump twice to one entry", [0, 3000], [0, 0]],
    ["quick clicks go round to the first", [0, 500, 1000, 1500], [0, 1, 2, 0]],
  ])("%s", (_name, times, indexes) => {
    let position = startPosition;
    const seen: number[] = [];
    for (const t of times) {
      position = clickMessage(position, 3, t);
      seen.push(position.index);
    }
    expect(seen).toEqual(indexes);
  });

  it("the counter advances and forgets the last click; a reload past the end starts again", () => {
    const after = clickCounter(clickMessage(startPosition, 2, 0), 2);
    expect(after).toEqual({ index: 1, lastClick: undefined });
    expect(clickMessage(after, 2, 100).index).toBe(1);
    expect(keptPosition({ index: 2, lastClick: 5 }, 2).index).toBe(0);
    expect(keptPosition({ index: 1, lastClick: 5 }, 2).index).toBe(1);
  });

  it.each([
    [
      "remark first",
      { remark: "老王", member: { remark: "群昵称", name: "n", role: 1 } },
      true,
      "老王(群主)",
    ],
    [
      "then the group nickname",
      { member: { remark: "群昵称", name: "n", role: 2 } },
      true,
      "群昵称(管理员)",
    ],
    ["then the member name", { member: { remark: " ", name: "n", role: 0 } }, true, "n"],
    ["then the title", { title: "Wang" }, false, "Wang"],
    ["else the uid", {}, true, "u1"],
  ])("display name: %s", (_name, sources, inGroup, text) => {
    expect(userDisplayName("u1", sources, inGroup)).toBe(text);
  });
});
