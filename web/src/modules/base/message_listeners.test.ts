import { describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import { Channel } from "../../im/model/channel";
import { MessageText, SystemContent } from "../../im/model/contents/basic";
import { ImageContent } from "../../im/model/contents/media";
import { Message } from "../../im/model/message";
import { MessageStatus } from "../../im/model/message_status";
import { silentLogger } from "../../lib/log";
import {
  acknowledgedLastMessage,
  onBaseMessage,
  onBaseSendAck,
  onOwnChannelInfo,
  type MessageListenerDeps,
} from "./message_listeners";

function image(url: string): Message {
  const m = new Message();
  const c = new ImageContent(undefined, "", 30, 40);
  c.url = url;
  m.content = c;
  m.channel = new Channel("g1", 2);
  m.messageSeq = 7;
  m.clientSeq = 3;
  return m;
}

function deps(over: Partial<MessageListenerDeps> = {}) {
  return {
    addViewerImage: vi.fn(),
    hasViewerImage: vi.fn(() => false),
    hasTyping: vi.fn(() => true),
    removeTyping: vi.fn(),
    fetchChannelInfo: vi.fn(),
    syncMembers: vi.fn(),
    notify: vi.fn(),
    logger: silentLogger,
    ...over,
  };
}

describe("base message listener", () => {
  it("an image with a remote address joins the viewer list; typing ends; it is offered to notify", () => {
    const d = deps();
    const m = image("file/a.png");
    onBaseMessage(m, d);
    expect(d.addViewerImage).toHaveBeenCalledWith({
      url: "file/a.png",
      width: 30,
      height: 40,
      channelId: "g1",
      messageSeq: 7,
    });
    expect(d.removeTyping).toHaveBeenCalledWith(m.channel);
    expect(d.notify).toHaveBeenCalledWith(m);
    const local = deps();
    onBaseMessage(image(""), local);
    expect(local.addViewerImage).not.toHaveBeenCalled();
  });

  it.each([
    [1005, "fetchChannelInfo"],
    [1002, "syncMembers"],
    [1003, "syncMembers"],
  ])("notice %i refreshes with %s", (type, call) => {
    const m = new Message();
    const c = new SystemContent();
    c.contentType = type;
    m.content = c;
    m.channel = new Channel("g1", 2);
    const d = deps({ hasTyping: () => false });
    onBaseMessage(m, d);
    expect(d[call as "syncMembers"]).toHaveBeenCalledWith(m.channel);
    expect(d.removeTyping).not.toHaveBeenCalled();
  });

  it("a successful image send joins the viewer list once, with the acknowledged sequence", () => {
    const m = image("file/b.png");
    const add = vi.fn();
    const ack = (reasonCode: number, known = false) =>
      onBaseSendAck(
        { clientSeq: 3, messageSeq: 99, reasonCode },
        {
          findMessageWithClientSeq: (seq) => (seq === 3 ? m : undefined),
          hasViewerImage: () => known,
          addViewerImage: add,
          logger: silentLogger,
        },
      );
    ack(11);
    ack(1, true);
    expect(add).not.toHaveBeenCalled();
    ack(1);
    expect(add).toHaveBeenCalledWith({
      url: "file/b.png",
      width: 30,
      height: 40,
      channelId: "g1",
      messageSeq: 99,
    });
  });

  it("the user's own channel information renames the sign-in record", () => {
    const record = { uid: "me", name: "old", shortNo: "", sex: 0, save: vi.fn() };
    const info = new ChannelInfo();
    info.channel = new Channel("me", 1);
    info.title = "New Name";
    info.orgData = { short_no: "8888", sex: 1 };
    onOwnChannelInfo(info, record);
    expect(record).toMatchObject({ name: "New Name", shortNo: "8888", sex: 1 });
    expect(record.save).toHaveBeenCalledTimes(1);
    const other = new ChannelInfo();
    other.channel = new Channel("u2", 1);
    onOwnChannelInfo(other, record);
    expect(record.save).toHaveBeenCalledTimes(1);
  });

  it("a text message passes untouched apart from the notification", () => {
    const m = new Message();
    m.content = new MessageText("x");
    const d = deps({ hasTyping: () => false });
    onBaseMessage(m, d);
    expect(d.addViewerImage).not.toHaveBeenCalled();
    expect(d.notify).toHaveBeenCalled();
  });
});

describe("the acknowledged last message", () => {
  const open = new Channel("g1", 2);
  function last(over: Partial<Message>): Message {
    const m = new Message();
    m.channel = open;
    m.fromUID = "me";
    m.clientSeq = 3;
    m.messageSeq = 0;
    m.status = MessageStatus.Wait;
    return Object.assign(m, over);
  }

  it.each([
    ["the user's own unconfirmed send", {}, 3, "me", true],
    ["another sender's message with the same client sequence", { fromUID: "bob" }, 3, "me", false],
    ["the user's message from the service (numbered)", { messageSeq: 12 }, 3, "me", false],
    ["the user's send already sent", { status: MessageStatus.Normal }, 3, "me", false],
    ["a send in another channel", { channel: new Channel("g2", 2) }, 3, "me", false],
    ["another client sequence", {}, 4, "me", false],
    ["nobody signed in", {}, 3, "", false],
  ] as const)("%s", (_, over, clientSeq, uid, named) => {
    const m = last(over);
    expect(acknowledgedLastMessage(clientSeq, open, m, uid)).toBe(named ? m : undefined);
  });

  it("nothing without an open conversation or a last message", () => {
    expect(acknowledgedLastMessage(3, undefined, last({}), "me")).toBeUndefined();
    expect(acknowledgedLastMessage(3, open, undefined, "me")).toBeUndefined();
  });
});
