import { describe, expect, it } from "vitest";
import { BubblePosition } from "../../../data/message_wrap";
import { MessageText } from "../../../im/model/contents/basic";
import { MergeforwardContent } from "../../../im/model/contents/merge_forward";
import { UnknownContent } from "../../../im/model/contents/unknown";
import { Message } from "../../../im/model/message";
import type { MessageContent } from "../../../im/model/message_content";
import { MessageStatus } from "../../../im/model/message_status";
import {
  gifBox,
  imageBox,
  imagePlaceholderBox,
  mergeForwardImageBox,
  scaleInto,
  videoBox,
} from "./box_scaling";
import { failureReasonText, frameLayout, senderDisplayName } from "./frame_layout";
import {
  mergeForwardPreview,
  mergeForwardTimeSpan,
  mergeForwardTitle,
  showsRecordAvatar,
} from "../merge_forward/merge_forward_texts";
import { getTitleColor, titleColors } from "./name_color";
import { messageTrail } from "./trail";

describe("getTitleColor", () => {
  it.each([
    ["abc", "#6695DF"],
    ["", "#8C8DFF"],
    [undefined, "#8C8DFF"],
    ["a", titleColors[97 % 50]],
    ["张三", titleColors[(0x5f20 * 31 + 0x4e09) % 50]],
  ])("%j is drawn in %s", (name, colour) => expect(getTitleColor(name)).toBe(colour));

  it("hashes in doubles past 2^53 and gives no colour once the hash is infinite", () => {
    const long = "z".repeat(12);
    let h = 0;
    for (let i = 0; i < long.length; i++) h = h * 31 + 122;
    expect(h).toBeGreaterThan(2 ** 53);
    expect(getTitleColor(long)).toBe(titleColors[h % 50]);
    expect(getTitleColor("z".repeat(300))).toBeUndefined();
  });
});

describe("frameLayout", () => {
  const base = { send: false, status: 1, reasonCode: 1, senderKnown: true };
  it.each([
    // position, name, avatar, gap
    [BubblePosition.first, true, false, "small"],
    [BubblePosition.middle, false, false, "small"],
    [BubblePosition.last, false, true, "large"],
    [BubblePosition.single, true, true, "large"],
  ] as const)(
    "others' message at %i: name %s, avatar %s, gap %s",
    (position, name, avatar, gap) => {
      const layout = frameLayout({ ...base, bubblePosition: position });
      expect([
        layout.side,
        layout.showName,
        layout.showAvatar,
        layout.avatarSpace,
        layout.gapBelow,
      ]).toEqual(["left", name, avatar, true, gap]);
    },
  );

  it("keeps an empty space until the sender is known; own messages have neither name nor avatar", () => {
    expect(
      frameLayout({ ...base, senderKnown: false, bubblePosition: BubblePosition.single })
        .showAvatar,
    ).toBe(false);
    const own = frameLayout({ ...base, send: true, bubblePosition: BubblePosition.single });
    expect([own.side, own.showName, own.showAvatar, own.avatarSpace]).toEqual([
      "right",
      false,
      false,
      false,
    ]);
  });

  it.each([
    [3, "您已被踢出群聊。"],
    [4, "你已被禁言或全员禁言"],
    [11, "你已被禁言或全员禁言"],
    [13, "你已被禁言或全员禁言"],
    [15, "系统错误"],
    [2, undefined],
    [0, undefined],
  ])("a failed own message with reason %i reads %s", (code, text) => {
    const layout = frameLayout({
      ...base,
      send: true,
      status: MessageStatus.Fail,
      reasonCode: code,
      bubblePosition: 4,
    });
    expect(layout.showFailure).toBe(true);
    expect(layout.failureReason).toBe(text);
    expect(failureReasonText(code)).toBe(text);
  });

  it("names the sender by display name, else title", () => {
    expect(senderDisplayName({ title: "T", orgData: { displayName: "D" } })).toBe("D");
    expect(senderDisplayName({ title: "T", orgData: { displayName: "" } })).toBe("T");
    expect(senderDisplayName(undefined)).toBe("");
  });
});

describe("messageTrail", () => {
  const ts = new Date(2024, 2, 7, 9, 5, 4).getTime() / 1000;
  it.each([
    // send, status, read count → mark, count text
    [true, MessageStatus.Wait, 0, "sending", ""],
    [true, MessageStatus.Normal, 0, "sent", ""],
    [true, MessageStatus.Normal, 1, "read", ""],
    [true, MessageStatus.Normal, 3, "read", "3"],
    [true, MessageStatus.Fail, 3, "none", ""],
    [false, MessageStatus.Normal, 3, "none", ""],
  ])("own %s, status %i, read by %i: %s %j", (send, status, readedCount, mark, count) => {
    const trail = messageTrail({ send, status, readedCount, timestamp: ts, edited: false });
    expect([trail.mark, trail.readCount, trail.time, trail.edited]).toEqual([
      mark,
      count,
      "09:05:04",
      "",
    ]);
  });

  it.each([
    [new Date(2024, 2, 7, 0, 0, 0), "00:00:00"],
    [new Date(2024, 2, 7, 12, 30, 7), "12:30:07"],
    [new Date(2024, 11, 31, 23, 59, 59, 900), "23:59:59"],
  ])("the local clock time of %s: %s", (at, text) => {
    const trail = messageTrail({
      send: false,
      status: 1,
      readedCount: 0,
      timestamp: at.getTime() / 1000,
      edited: false,
    });
    expect(trail.time).toBe(text);
  });

  it("an edited message begins with 已编辑 and a no-break space", () => {
    expect(
      messageTrail({ send: false, status: 1, readedCount: 0, timestamp: ts, edited: true }).edited,
    ).toBe("已编辑\u00a0");
  });
});

describe("picture boxes", () => {
  it.each([
    [
      { width: 2000, height: 500 },
      { width: 420, height: 105 },
    ],
    [
      { width: 500, height: 2000 },
      { width: 80, height: 320 },
    ],
    [
      { width: 1000, height: 800 },
      { width: 250, height: 200 },
    ],
    [
      { width: 400, height: 400 },
      { width: 250, height: 250 },
    ],
    [
      { width: 200, height: 100 },
      { width: 200, height: 100 },
    ],
    [
      { width: 440, height: 200 },
      { width: 420, height: 190.9090909090909 },
    ],
  ])("image %j shows %j", (size, box) => expect(imageBox(size)).toEqual(box));

  it("a loaded picture without sizes is at least 60 × 40; a missing one reserves 160 × 120", () => {
    expect(imageBox({ width: 30, height: 10 }, true)).toEqual({ width: 60, height: 40 });
    expect(imagePlaceholderBox({ width: 0, height: 0 })).toEqual({ width: 160, height: 120 });
  });

  it.each([
    [gifBox, { width: 300, height: 150 }, { width: 150, height: 75 }],
    [videoBox, { width: 720, height: 1280 }, { width: 213.75, height: 380 }],
    [mergeForwardImageBox, { width: 100, height: 100 }, { width: 100, height: 100 }],
    [
      (s: { width: number; height: number }) => scaleInto(s, 250, 250),
      { width: 300, height: 300 },
      { width: 250, height: 250 },
    ],
  ])("%o scales %j to %j", (fn, size, box) => expect(fn(size)).toEqual(box));
});

describe("merged forward", () => {
  function record(uid: string, timestamp: number, content: MessageContent = new MessageText("hi")) {
    const m = new Message();
    m.fromUID = uid;
    m.timestamp = timestamp;
    m.content = content;
    return m;
  }

  it("titles a person chat by both names and a group chat as such", () => {
    const users = [
      { uid: "a", name: "Ann" },
      { uid: "b", name: "Bob" },
    ];
    expect(mergeForwardTitle({ channelType: 1, users })).toBe("Ann、Bob的聊天记录");
    expect(mergeForwardTitle({ channelType: 2, users })).toBe("群的聊天记录");
  });

  it("previews four records with the unknown digest for a record without payload", () => {
    const msgs = ["a", "b", "a", "b", "a"].map((uid) => record(uid, 0));
    msgs[1] = record("b", 0, new UnknownContent());
    const lines = mergeForwardPreview(
      new MergeforwardContent(1, [], msgs),
      (uid) => (uid === "a" ? "Ann" : undefined),
      (content) => content.conversationDigest,
    );
    expect(lines).toEqual(["Ann： hi", "： [未知消息]", "Ann： hi", "： hi"]);
  });

  it("spans the records' dates", () => {
    const t1 = new Date(2024, 2, 7, 12).getTime() / 1000;
    const t2 = new Date(2024, 2, 9, 12).getTime() / 1000;
    expect(mergeForwardTimeSpan([])).toBe("");
    expect(mergeForwardTimeSpan([{ timestamp: t1 }])).toBe("2024-03-07");
    expect(mergeForwardTimeSpan([{ timestamp: t1 }, { timestamp: t2 }])).toBe(
      "2024-03-07 ~ 2024-03-09",
    );
  });

  it("shows an avatar when the author changes", () => {
    const records = [{ fromUID: "a" }, { fromUID: "a" }, { fromUID: "b" }];
    expect(records.map((_, i) => showsRecordAvatar(records, i))).toEqual([true, false, true]);
  });
});
