import { describe, expect, it } from "vitest";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { Reminder } from "../../im/managers/reminder";
import {
  DROP_REFUSED,
  dropOutcome,
  initialAnchor,
  isFileDrag,
  leaveExtra,
  markSeenReminders,
  raisedReadingPosition,
  receiptCandidates,
  replyMention,
  textContentOf,
  type RowMessage,
} from "./screen_logic";

function row(seq: number, options: { from?: string; receipt?: boolean; readed?: boolean } = {}) {
  const m = new Message();
  m.channel = new Channel("g_team", 2);
  m.messageSeq = seq;
  m.messageID = seq > 0 ? `id${seq}` : "";
  m.clientMsgNo = `c${seq}`;
  m.fromUID = options.from ?? "u_bob";
  m.content = new MessageText(`m${seq}`);
  m.setting.receiptEnabled = options.receipt ?? false;
  m.remoteExtra.readed = options.readed ?? false;
  const r: RowMessage = {
    message: m,
    clientMsgNo: m.clientMsgNo,
    messageID: m.messageID,
    messageSeq: seq,
    fromUID: m.fromUID,
    send: m.fromUID === "u_alice",
  };
  return r;
}

function reminder(seq: number, done = false): Reminder {
  const r = new Reminder();
  r.messageSeq = seq;
  r.messageID = `id${seq}`;
  r.done = done;
  return r;
}

describe("the text content of a send", () => {
  it("carries all, the chosen uids, or no mention record", () => {
    const all = textContentOf({ text: "@所有人 开会", mention: { all: true, uids: ["u_bob"] } });
    expect(all.mention?.all).toBe(true);
    expect(all.mention?.uids).toEqual([]);
    const some = textContentOf({ text: "@Bob 看", mention: { all: false, uids: ["u_bob"] } });
    expect(some.mention?.all).toBe(false);
    expect(some.mention?.uids).toEqual(["u_bob"]);
    expect(textContentOf({ text: "hi" }).mention).toBeUndefined();
  });

  it("quotes the reply target with its id, sequence, author, author's title and content", () => {
    const target = row(12).message;
    const content = textContentOf({ text: "好的" }, { message: target, authorTitle: "Bob 鲍勃" });
    expect(content.content).toBe("好的");
    expect(content.reply).toMatchObject({
      messageID: "id12",
      messageSeq: 12,
      fromUID: "u_bob",
      fromName: "Bob 鲍勃",
    });
    expect(content.reply?.content).toBe(target.content);
    const encoded = JSON.parse(new TextDecoder().decode(content.encode())) as {
      reply: { from_name: string };
    };
    expect(encoded.reply.from_name).toBe("Bob 鲍勃");
  });

  it.each([
    ["u_bob", "u_alice", "Bob", { uid: "u_bob", name: "Bob" }],
    ["u_alice", "u_alice", "Alice", undefined],
    ["u_bob", "u_alice", undefined, undefined],
  ])("a reply to %s by %s (title %s) mentions %o", (author, self, title, expected) => {
    expect(replyMention(author, self, title)).toEqual(expected);
  });
});

describe("the visible range", () => {
  const messages = [row(10), row(11), row(12, { receipt: true }), row(13, { receipt: true })];

  it("raises the reading position to the bottom row, its index capped at the last message", () => {
    expect(raisedReadingPosition(messages, 1, 10)).toBe(11);
    expect(raisedReadingPosition(messages, 99, 10)).toBe(13);
    expect(raisedReadingPosition(messages, 1, 12)).toBeUndefined();
    expect(raisedReadingPosition([], 0, 0)).toBeUndefined();
  });

  it("marks done only the open reminders whose message is visible", () => {
    const seen = reminder(11);
    const below = reminder(13);
    const old = reminder(10, true);
    expect(markSeenReminders([seen, below, old], messages, 0, 2)).toBe(true);
    expect([seen.done, below.done]).toEqual([true, false]);
    expect(markSeenReminders([seen, old], messages, 0, 2)).toBe(false);
  });

  it("asks receipts of visible messages of others with receipts on, not yet read", () => {
    const mixed = [
      row(20, { receipt: true }),
      row(21, { receipt: true, from: "u_alice" }),
      row(22, { receipt: true, readed: true }),
      row(23),
      row(24, { receipt: true }),
    ];
    expect(receiptCandidates(mixed, 0, 3).map((m) => m.messageSeq)).toEqual([20]);
    expect(receiptCandidates(mixed, 0, 9).map((m) => m.messageSeq)).toEqual([20, 24]);
  });
});

describe("leaving", () => {
  const messages = [row(40), row(41), row(42)];

  it("keeps nothing when the newest message is on screen, else the top row's sequence", () => {
    expect(leaveExtra(messages, 0, 2, 42, "草稿")).toEqual({
      browse_to: 0,
      keep_offset_y: 0,
      draft: "草稿",
      keep_message_seq: 0,
    });
    expect(leaveExtra(messages, 1, 2, 50, "").keep_message_seq).toBe(41);
    expect(leaveExtra([], 0, 0, 50, "x").keep_message_seq).toBe(0);
  });
});

describe("opening and dropping", () => {
  it("anchors the pending row at the top with an unread boundary, else in the centre", () => {
    const messages = [row(88), row(89)];
    expect(initialAnchor(messages, 89, 88)).toEqual({ key: "c89", align: "start" });
    expect(initialAnchor(messages, 89, undefined)).toEqual({ key: "c89", align: "center" });
    // every message unread: the first one at the top
    expect(initialAnchor([row(1), row(2)], 1, 0)).toEqual({ key: "c1", align: "start" });
    expect(initialAnchor(messages, 90, 88)).toBeUndefined();
    expect(initialAnchor(messages, undefined, 88)).toBeUndefined();
  });

  it("takes pictures and refuses anything else with the drop text", () => {
    const png = new File([new Uint8Array(4)], "a.png", { type: "image/png" });
    const pdf = new File([new Uint8Array(4)], "a.pdf", { type: "application/pdf" });
    expect(dropOutcome(png)).toEqual({ ok: true, file: png });
    expect(dropOutcome(pdf)).toEqual({ ok: false, error: DROP_REFUSED });
    expect(DROP_REFUSED).toBe("只能拖入图片，暂不支持其他格式文件");
    expect(isFileDrag(["text/plain", "Files"])).toBe(true);
    expect(isFileDrag(["text/plain"])).toBe(false);
  });
});
