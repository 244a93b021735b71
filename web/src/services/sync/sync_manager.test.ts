import BigNumber from "bignumber.js";
import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { CMDContent, MessageGame, MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import { MessageStatus } from "../../im/model/message_status";
import { SendackPacket } from "../../im/proto/packets";
import type { SaveMessageInput } from "../cache/records";
import { FakeIm } from "../../im/testing/fake_port";
import { SyncManager, type SyncEvent } from "./sync_manager";

function store() {
  return {
    saveMessage: vi.fn(async (_input: SaveMessageInput) => {}),
    updateMessageSeqByClientMsgNo: vi.fn(async (_c: string, _i: string, _s: number) => {}),
    cleanupEphemeralGameMessages: vi.fn(async () => 2),
    evictImageCache: vi.fn(async () => 0),
    markStaleSendingFailed: vi.fn(async (_s?: number) => 1),
    revokeMessage: vi.fn(async (_c: string, _i: string, _r: string) => {}),
    updateMessageStatus: vi.fn(async (_i: string, _s: number) => {}),
  };
}

const quiet = () => ({ info: vi.fn(), warn: vi.fn(), error: vi.fn() });
const flush = () => new Promise((r) => setTimeout(r, 0));

function setup() {
  const im = new FakeIm();
  const s = store();
  const log = quiet();
  const sync = new SyncManager(im, s, log);
  const events: SyncEvent[] = [];
  sync.onEvent((e) => events.push(e));
  sync.init();
  const deliver = (m: Message) => im.messageListeners.forEach((l) => l(m));
  const ack = (over: Partial<SendackPacket>) => {
    const p = Object.assign(new SendackPacket(), over);
    im.statusListeners.forEach((l) => l(p));
  };
  return { im, s, log, sync, events, deliver, ack };
}

function message(
  content: MessageContent = new MessageText("x"),
  over: Partial<Message> = {},
): Message {
  const m = new Message();
  m.content = content;
  m.channel = new Channel("g1", 2);
  m.fromUID = "u2";
  m.messageID = "11";
  m.timestamp = 100;
  return Object.assign(m, over);
}

function game(action: string): MessageGame {
  const g = new MessageGame();
  g.action = action;
  return g;
}

describe("SyncManager", () => {
  it("starts once: listeners and the three start tasks", async () => {
    const { s, sync, im, log } = setup();
    sync.init();
    expect(im.messageListeners).toHaveLength(1);
    expect(im.statusListeners).toHaveLength(1);
    expect(s.cleanupEphemeralGameMessages).toHaveBeenCalledTimes(1);
    expect(s.evictImageCache).toHaveBeenCalledTimes(1);
    expect(s.markStaleSendingFailed).toHaveBeenCalledWith(60);
    await flush();
    expect(log.info).toHaveBeenCalledWith("清理了", 2, "条临时游戏消息缓存");
    expect(log.info).toHaveBeenCalledWith("1 条滞留的发送中消息已标记为失败");
    sync.destroy();
    expect(im.messageListeners).toHaveLength(0);
    expect(sync.isInitialized).toBe(false);
  });

  it.each([
    [
      "a noPersist message",
      () => {
        const m = message();
        m.header.noPersist = true;
        return m;
      },
      false,
    ],
    ["a game countdown", () => message(game("issue.countdown")), false],
    ["a game drawing", () => message(game("issue.drawing")), false],
    ["another game action", () => message(game("issue.opening")), true],
    ["a text", () => message(), true],
  ])("%s reaches the store: %s", async (_name, make, saved) => {
    const { s, deliver, events } = setup();
    deliver(make());
    await flush();
    expect(s.saveMessage).toHaveBeenCalledTimes(saved ? 1 : 0);
    expect(events.filter((e) => e.type === "new_message")).toHaveLength(saved ? 1 : 0);
  });

  it("announces the saved message with its conversation", async () => {
    const { deliver, events } = setup();
    deliver(message());
    await flush();
    expect(events[0]).toMatchObject({
      type: "new_message",
      conversationId: "2_g1",
      message: { id: "11", type: "text" },
    });
  });

  it("an own send is matched by its acknowledgement; the id keeps every digit", async () => {
    const { s, deliver, ack, sync } = setup();
    deliver(
      message(new MessageText("mine"), {
        fromUID: "me",
        messageID: "",
        clientMsgNo: "cm1",
        clientSeq: 4,
        status: MessageStatus.Wait,
      }),
    );
    await flush();
    expect(s.saveMessage.mock.calls[0]?.[0]).toMatchObject({
      id: "cm1",
      status: 0,
      message_seq: null,
    });
    expect(sync.pendingAcks).toBe(1);
    ack({
      clientSeq: 4,
      reasonCode: 1,
      messageID: new BigNumber("18446744073709551615"),
      messageSeq: 9,
    });
    expect(s.updateMessageSeqByClientMsgNo).toHaveBeenCalledWith("cm1", "18446744073709551615", 9);
    await flush();
    // then saved sent, as the conversation's last message
    expect(s.saveMessage.mock.calls[1]?.[0]).toMatchObject({
      id: "18446744073709551615",
      client_msg_no: "cm1",
      status: 1,
      message_seq: 9,
    });
    expect(sync.pendingAcks).toBe(0);
    ack({ clientSeq: 4, reasonCode: 1, messageID: new BigNumber(5), messageSeq: 9 });
    expect(s.updateMessageSeqByClientMsgNo).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["reason 3", { reasonCode: 3, messageID: new BigNumber(5), messageSeq: 2 }, 0],
    ["sequence 0", { reasonCode: 1, messageID: new BigNumber(5), messageSeq: 0 }, 1],
    ["id 0", { reasonCode: 1, messageID: new BigNumber(0), messageSeq: 2 }, 1],
  ])("an acknowledgement with %s leaves the store untouched", async (_n, over, pending) => {
    const { s, deliver, ack, sync } = setup();
    deliver(
      message(new MessageText("m"), {
        fromUID: "me",
        messageID: "",
        clientMsgNo: "c",
        clientSeq: 1,
      }),
    );
    await flush();
    ack({ clientSeq: 1, ...over });
    await flush();
    expect(s.updateMessageSeqByClientMsgNo).not.toHaveBeenCalled();
    expect(s.saveMessage).toHaveBeenCalledTimes(1);
    // A failed send is forgotten by the IM client, so its entry goes too.
    expect(sync.pendingAcks).toBe(pending);
  });

  it("a send whose upload failed is stored failed after its save, and awaits no acknowledgement", async () => {
    const { s, deliver, sync } = setup();
    const send = message(new MessageText("pic"), {
      fromUID: "me",
      messageID: "",
      clientMsgNo: "cm2",
      clientSeq: 6,
      status: MessageStatus.Wait,
    });
    deliver(send);
    await sync.markSendFailed(send);
    expect(s.updateMessageStatus).toHaveBeenCalledWith("cm2", 2);
    expect(s.saveMessage.mock.invocationCallOrder[0]).toBeLessThan(
      s.updateMessageStatus.mock.invocationCallOrder[0] ?? 0,
    );
    expect(sync.pendingAcks).toBe(0);
  });

  it.each([
    ["another user's", { fromUID: "u2", messageID: "" }],
    ["the user's own, delivered by the service", { fromUID: "me", messageID: "31" }],
  ])("%s message is not taken for a send", (_n, over) => {
    const { deliver, sync } = setup();
    deliver(message(new MessageText("x"), { clientMsgNo: "c", clientSeq: 3, ...over }));
    expect(sync.pendingAcks).toBe(0);
  });

  it.each([
    ["by its author", "u2"],
    ["by a manager", "boss"],
  ])("a revoke %s is stored in its conversation, open or not", (_n, from) => {
    const { s, im } = setup();
    const command = new CMDContent();
    command.cmd = "messageRevoke";
    command.param = { message_id: "42", client_msg_no: "c42" };
    for (const l of im.commandListeners) l(message(command, { fromUID: from }));
    expect(s.revokeMessage).toHaveBeenCalledWith("2_g1", "42", from);
  });

  it("a revoke received with its message reaches the store after the message's save, whatever its outcome", async () => {
    for (const outcome of ["saved", "failed"] as const) {
      const { s, deliver, im } = setup();
      let answer = () => {};
      s.saveMessage.mockImplementationOnce(
        () =>
          new Promise<void>((resolve, reject) => {
            answer = outcome === "saved" ? resolve : () => reject(new Error("busy"));
          }),
      );
      const command = new CMDContent();
      command.cmd = "messageRevoke";
      command.param = { message_id: "11" };
      // one receive slice: the message, then its revoke
      deliver(message());
      for (const l of im.commandListeners) l(message(command, { fromUID: "u2", messageID: "12" }));
      await flush();
      expect(s.revokeMessage).not.toHaveBeenCalled();
      answer();
      await flush();
      expect(s.revokeMessage).toHaveBeenCalledWith("2_g1", "11", "u2");
      expect(s.saveMessage.mock.invocationCallOrder[0]).toBeLessThan(
        s.revokeMessage.mock.invocationCallOrder[0] ?? 0,
      );
    }
  });

  it("a failed save is logged and dropped", async () => {
    const { s, deliver, log, events } = setup();
    s.saveMessage.mockRejectedValueOnce("数据未初始化，请先登录");
    deliver(message());
    await flush();
    expect(log.warn).toHaveBeenCalledWith("persistMessage failed", "11", "数据未初始化，请先登录");
    expect(events).toHaveLength(0);
  });

  it("announces a save on the turn its answer comes, and a message it cannot convert as a rejection", async () => {
    const { s, sync, events, deliver, log } = setup();
    let answer = () => {};
    s.saveMessage.mockImplementationOnce(() => new Promise<void>((r) => (answer = r)));
    const saved = sync.persistMessage(message());
    await flush();
    expect(events).toHaveLength(0);
    answer();
    await Promise.resolve();
    expect(events.map((e) => e.type)).toEqual(["new_message"]);
    await saved;

    const broken = message();
    Object.defineProperty(broken, "channel", {
      get: () => {
        throw new Error("no channel");
      },
    });
    await expect(sync.persistMessage(broken)).rejects.toThrow("no channel");
    deliver(broken);
    await flush();
    expect(log.warn).toHaveBeenCalledWith("persistMessage failed", "11", new Error("no channel"));
    expect(events).toHaveLength(1);
  });

  it("notifyImageDone emits image_done; a removed listener hears nothing", () => {
    const { sync, events } = setup();
    const other = vi.fn();
    const off = sync.onEvent(other);
    off();
    sync.notifyImageDone("2_g1", "m", "/f", "/t");
    expect(events).toEqual([
      {
        type: "image_done",
        conversationId: "2_g1",
        messageId: "m",
        localPath: "/f",
        thumbPath: "/t",
      },
    ]);
    expect(other).not.toHaveBeenCalled();
  });
});

describe("the order of one message's writes", () => {
  it("a SENDACK's rewrite waits for the save before it; other messages do not wait", async () => {
    const { im, s, ack, deliver } = setup();
    let finishSave: () => void = () => {};
    s.saveMessage.mockImplementationOnce(
      () => new Promise<void>((resolve) => (finishSave = resolve)),
    );
    deliver(
      message(new MessageText("hi"), {
        fromUID: im.loginUID(),
        clientSeq: 3,
        clientMsgNo: "cm3",
        messageID: "",
      }),
    );
    deliver(message(new MessageText("other"), { clientMsgNo: "cm4" }));
    await flush();
    expect(s.saveMessage).toHaveBeenCalledTimes(2);
    ack({ clientSeq: 3, messageID: new BigNumber("77"), messageSeq: 5, reasonCode: 1 });
    await flush();
    expect(s.updateMessageSeqByClientMsgNo).not.toHaveBeenCalled();
    finishSave();
    await flush();
    expect(s.updateMessageSeqByClientMsgNo).toHaveBeenCalledWith("cm3", "77", 5);
  });
});
