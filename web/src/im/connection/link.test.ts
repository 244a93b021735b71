import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { silentLogger, type Logger } from "../../lib/log";
import { REDAD } from "../client";
import { MessageTask, TaskStatus } from "../chat/task";
import { Channel } from "../model/channel";
import { MessageText } from "../model/contents/basic";
import { ImageContent } from "../model/contents/media";
import type { Message } from "../model/message";
import { MessageStatus } from "../model/message_status";
import { PacketType } from "../proto/packet_type";
import type {
  ConnectPacket,
  RecvackPacket,
  RecvPacket,
  SendPacket,
  SubPacket,
} from "../proto/packets";
import { ConnectStatus } from "./connect_status";
import { fakeSockets, FakeServerLink, type FakeSocket } from "./testing";

const peer = new Channel("u2", 1);

interface Setup {
  im: REDAD;
  sockets: FakeSocket[];
  statuses: [number, number, number | undefined][];
  delays: number[];
  logs: string[];
}

let current: Setup | undefined;

/** Handles what a socket delivers before `deliver()` returns (the slicing tests pass their own). */
const atOnce = (run: () => void) => run();

function setup(
  configure: (im: REDAD["config"]) => void = () => {},
  yieldTo: (run: () => void) => void = atOnce,
): Setup {
  const { factory, sockets } = fakeSockets();
  const logs: string[] = [];
  const logger: Logger = {
    info: (...parts) => logs.push(parts.join(" ")),
    warn: (...parts) => logs.push(parts.join(" ")),
    error: (...parts) => logs.push(parts.join(" ")),
  };
  const im = new REDAD(
    (config) => {
      config.platform = factory;
      config.addr = "ws://im.test/im";
      config.uid = "u1";
      config.token = "tok";
      config.logger = logger;
      configure(config);
    },
    { yieldTo },
  );
  const statuses: Setup["statuses"] = [];
  const delays: number[] = [];
  im.connectManager.addConnectStatusListener((status, code, info) =>
    statuses.push([status, code, info?.nodeId]),
  );
  im.connectManager.addConnectDelayListener((ms) => delays.push(ms));
  current = { im, sockets, statuses, delays, logs };
  return current;
}

/** Opens the latest socket and answers its CONNECT. */
function handshake(s: Setup, reasonCode = 1, options = {}): FakeServerLink {
  const socket = s.sockets[s.sockets.length - 1] as FakeSocket;
  socket.open();
  const server = new FakeServerLink(socket);
  server.connack(reasonCode, options);
  return server;
}

/** A connected client that sends an image whose upload task is still running. */
async function sendImageAwaitingUpload(localUrl: string) {
  let task: MessageTask | undefined;
  const s = setup((config) => {
    config.provider.messageUploadTaskCallback = (message) => {
      task = new MessageTask(message);
      return task;
    };
  });
  s.im.connect();
  const server = handshake(s);
  const image = new ImageContent();
  image.file = new Blob([new Uint8Array(4)]);
  image.localUrl = localUrl;
  await s.im.chatManager.send(image, peer);
  if (!task) throw new Error("no upload task");
  return { s, server, image, task };
}

function firstOf<T>(list: T[]): T {
  const item = list[0];
  if (item === undefined) throw new Error("empty list");
  return item;
}

/** Makes the chat manager's handling of the RECV with sequence number `seq` throw. */
function failOnSeq(im: REDAD, seq: number): void {
  const chat = im.chatManager;
  const handle = chat.onPacket.bind(chat);
  vi.spyOn(chat, "onPacket").mockImplementation((packet) => {
    if ((packet as RecvPacket).messageSeq === seq) throw new Error("handler bug");
    handle(packet);
  });
}

function sends(server: FakeServerLink): SendPacket[] {
  return server.ofType<SendPacket>(PacketType.SEND);
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  current?.im.destroy();
  current = undefined;
  vi.useRealTimers();
});

describe("connection manager", () => {
  it("sends CONNECT with a fresh device id and the user's credentials, then reports Connected", () => {
    const s = setup();
    s.im.connect();
    expect(s.sockets).toHaveLength(1);
    expect(s.im.connectManager.status).toBe(ConnectStatus.Connecting);
    expect(s.statuses).toEqual([]);
    const server = handshake(s, 1, { version: 4, nodeId: 7 });
    const connect: ConnectPacket = server.connect();
    expect(connect.version).toBe(5);
    expect(connect.deviceFlag).toBe(1);
    expect(connect.deviceID).toMatch(/^[0-9a-f]{32}W$/);
    expect([connect.uid, connect.token]).toEqual(["u1", "tok"]);
    expect(connect.clientKey).toHaveLength(44);
    expect(s.statuses).toEqual([[ConnectStatus.Connected, 1, 7]]);
    expect(s.im.securityManager.aesKey).toBe(server.security.aesKey);
    expect(s.im.connectManager.linkReady).toBe(true);
  });

  it("opens one socket for calls made while the address is on its way, none while connected", async () => {
    let answer: ((addr: string) => void) | undefined;
    const s = setup((config) => {
      config.provider.connectAddrCallback = (continuation) => {
        answer = continuation;
      };
    });
    s.im.connect();
    s.im.connect();
    expect(s.logs).toContain("已在连接中，不再进行连接.");
    answer?.("ws://slow.test/im");
    expect(s.sockets.map((x) => x.addr)).toEqual(["ws://slow.test/im"]);
    handshake(s);
    s.im.connect();
    expect(s.sockets).toHaveLength(1);
  });

  it.each([
    [
      "throws",
      () => {
        throw new Error("offline");
      },
    ],
    ["rejects", () => Promise.reject(new Error("500"))],
    ["gives nothing", (k: (a: string) => void) => k("")],
    ["never answers", () => undefined],
  ])("retries an address source that %s until the link is up", async (_name, failing) => {
    let calls = 0;
    const s = setup((config) => {
      // the socket of the third attempt is answered only once the test has counted the calls
      config.connackTimeout = 60_000;
      config.provider.connectAddrCallback = (k) => {
        calls++;
        if (calls < 3) return failing(k);
        k("ws://im.test/im");
      };
    });
    s.im.connect();
    await vi.advanceTimersByTimeAsync(2 * (15_000 + 3_000));
    expect(calls).toBe(3);
    expect(s.sockets).toHaveLength(1);
    handshake(s);
    expect(s.im.connectManager.connected()).toBe(true);
  });

  it("after an error and a close: one Disconnect, one reconnect 3 s later, a new key", async () => {
    const s = setup();
    s.im.connect();
    const first = handshake(s);
    const socket = s.sockets[0] as FakeSocket;
    socket.error();
    socket.serverClose();
    expect(s.statuses.slice(1)).toEqual([[ConnectStatus.Disconnect, 0, undefined]]);
    await vi.advanceTimersByTimeAsync(2_999);
    expect(s.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.sockets).toHaveLength(2);
    const second = handshake(s);
    expect(second.security.aesKey).not.toBe(first.security.aesKey);
    expect(s.im.securityManager.aesKey).toBe(second.security.aesKey);
  });

  it("connect() while a reconnect waits replaces it: the new link is not closed by the timer", async () => {
    const s = setup();
    s.im.connect();
    handshake(s);
    (s.sockets[0] as FakeSocket).serverClose();
    await vi.advanceTimersByTimeAsync(1_000);
    s.im.connect();
    handshake(s);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.sockets).toHaveLength(2);
    expect((s.sockets[1] as FakeSocket).closedByClient).toBe(false);
    expect(s.im.connectManager.connected()).toBe(true);
  });

  it("a silent link: PINGs every interval, at the 4th unanswered one 9999 and a new attempt at once", async () => {
    const s = setup((config) => {
      config.heartbeatInterval = 1_000;
    });
    s.im.connect();
    const server = handshake(s);
    await vi.advanceTimersByTimeAsync(1_000);
    (s.sockets[0] as FakeSocket).deliver(Uint8Array.of(0x80));
    expect(s.delays).toEqual([0]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(s.sockets).toHaveLength(1);
    expect(s.logs).toContain("第3次，尝试ping。");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(server.ofType(PacketType.PING)).toHaveLength(5);
    expect(s.delays).toEqual([0, 9999]);
    expect(s.sockets).toHaveLength(2);
    expect((s.sockets[0] as FakeSocket).closedByClient).toBe(true);
    expect(s.statuses).toEqual([[ConnectStatus.Connected, 1, 0]]);
  });

  it("DISCONNECT is a kick: ConnectKick, then no reconnect after the server closes", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const socket = s.sockets[0] as FakeSocket;
    const { DisconnectPacket } = await import("../proto/packets");
    const kick = new DisconnectPacket();
    kick.reasonCode = 0;
    kick.reason = "elsewhere";
    socket.deliver(server.peer.disconnect(kick));
    socket.serverClose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.statuses.slice(1)).toEqual([
      [ConnectStatus.ConnectKick, 0, undefined],
      [ConnectStatus.Disconnect, 0, undefined],
    ]);
    expect(s.sockets).toHaveLength(1);
  });

  it.each([2, 22])("CONNACK %i: ConnectFail and no new attempt", async (code) => {
    const s = setup();
    s.im.connect();
    handshake(s, code);
    (s.sockets[0] as FakeSocket).serverClose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.statuses).toEqual([
      [ConnectStatus.ConnectFail, code, 0],
      [ConnectStatus.Disconnect, 0, undefined],
    ]);
    expect(s.sockets).toHaveLength(1);
  });

  it("disconnect() while connected tells nobody and silences the closed socket", async () => {
    const s = setup();
    s.im.connect();
    handshake(s);
    s.im.disconnect();
    (s.sockets[0] as FakeSocket).serverClose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.statuses).toHaveLength(1);
    expect(s.sockets).toHaveLength(1);
  });

  it.each([
    ["Connected", ConnectStatus.Connected],
    ["ConnectKick", ConnectStatus.ConnectKick],
  ])("a status listener that throws on %s is logged; the link is not dropped", async (_n, on) => {
    const s = setup();
    const after: number[] = [];
    s.im.connectManager.addConnectStatusListener((status) => {
      if (status === on) throw new Error("listener bug");
    });
    s.im.connectManager.addConnectStatusListener((status) => after.push(status));
    s.im.connect();
    const server = handshake(s);
    if (on === ConnectStatus.ConnectKick) {
      const { DisconnectPacket } = await import("../proto/packets");
      (s.sockets[0] as FakeSocket).deliver(server.peer.disconnect(new DisconnectPacket()));
    }
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.logs.some((l) => l.startsWith("连接状态监听出错"))).toBe(true);
    expect(s.logs.some((l) => l.startsWith("解码数据异常"))).toBe(false);
    expect(after).toContain(on);
    expect(s.sockets).toHaveLength(1);
    expect((s.sockets[0] as FakeSocket).closedByClient).toBe(false);
  });

  it("a packet that does not decode ends the batch and reconnects", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const heard: Message[] = [];
    s.im.chatManager.addMessageListener((m) => heard.push(m));
    const good = server.recv({ type: 1, content: "after" }, { messageSeq: 2 });
    (s.sockets[0] as FakeSocket).deliver(Uint8Array.from([0x10, 0x00, ...good]));
    expect(heard).toEqual([]);
    expect(s.logs.some((l) => l.startsWith("解码数据异常---->"))).toBe(true);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(s.sockets).toHaveLength(2);
  });

  it("a content nested thousands of levels deep is read to a limit; the text after it in the same message is heard", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const heard: Message[] = [];
    s.im.chatManager.addMessageListener((m) => heard.push(m));
    // about 150 KB: quotes of quotes, 5,000 levels deep (deeper than the decoder's stack reaches)
    const level = '{"type":1,"reply":{"payload":';
    const deep = level.repeat(5_000) + '{"type":1,"content":"innermost"}' + "}}".repeat(5_000);
    const socket = s.sockets[0] as FakeSocket;
    socket.deliver(
      Uint8Array.from([
        ...server.recv(deep, { messageSeq: 1 }),
        ...server.recv({ type: 1, content: "after" }, { messageSeq: 2 }),
      ]),
    );
    expect(heard.map((m) => (m.content as MessageText).content)).toEqual(["", "after"]);
    expect(server.ofType<RecvackPacket>(PacketType.RECVACK).map((a) => a.messageSeq)).toEqual([
      1, 2,
    ]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.logs.some((l) => l.startsWith("解码数据异常"))).toBe(false);
    expect(s.sockets).toHaveLength(1);
    expect(s.im.connectManager.connected()).toBe(true);
    // sealing 150 KB twice in the test's own AES takes a while on a busy machine
  }, 30_000);

  it("a packet whose handling throws is lost alone: the rest is handled, the link stays", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const heard: number[] = [];
    s.im.chatManager.addMessageListener((m) => heard.push(m.messageSeq));
    failOnSeq(s.im, 2);
    const socket = s.sockets[0] as FakeSocket;
    socket.deliver(
      Uint8Array.from(
        [1, 2, 3].flatMap((seq) => [
          ...server.recv({ type: 1, content: "m" }, { messageSeq: seq }),
        ]),
      ),
    );
    expect(heard).toEqual([1, 3]);
    expect(server.ofType<RecvackPacket>(PacketType.RECVACK).map((a) => a.messageSeq)).toEqual([
      1, 3,
    ]);
    expect(s.logs.some((l) => l.startsWith("处理数据包出错，丢弃此包"))).toBe(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.sockets).toHaveLength(1);
    expect(s.im.connectManager.connected()).toBe(true);
  });

  it.each([
    ["the first attempt", async (_s: Setup) => {}],
    [
      "the attempt the fourth unanswered PING starts",
      async (s: Setup) => {
        handshake(s);
        await vi.advanceTimersByTimeAsync(4 * 60_000);
        expect(s.sockets).toHaveLength(2);
      },
    ],
  ])(
    "%s, left without CONNACK, is given up after 5 s and the link reconnects",
    async (_n, before) => {
      const s = setup();
      s.im.connect();
      await before(s);
      const silent = s.sockets[s.sockets.length - 1] as FakeSocket;
      silent.open();
      const told = s.statuses.length;
      await vi.advanceTimersByTimeAsync(4_999);
      expect(silent.closedByClient).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(silent.closedByClient).toBe(true);
      expect(s.statuses.slice(told)).toEqual([[ConnectStatus.Disconnect, 0, undefined]]);
      await vi.advanceTimersByTimeAsync(3_000);
      const next = s.sockets[s.sockets.length - 1] as FakeSocket;
      expect(next).not.toBe(silent);
      // the abandoned socket's CONNACK, had it come after all, changes nothing
      new FakeServerLink(silent).connack();
      expect(s.im.connectManager.status).toBe(ConnectStatus.Connecting);
      const server = handshake(s);
      expect(s.im.connectManager.connected()).toBe(true);
      expect(s.im.securityManager.aesKey).toBe(server.security.aesKey);
      // and a link that is up is not given up
      await vi.advanceTimersByTimeAsync(10_000);
      expect(next.closedByClient).toBe(false);
    },
  );

  it("packets split at every byte and coalesced are all handled in order", () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const heard: number[] = [];
    s.im.chatManager.addMessageListener((m) => heard.push(m.messageSeq));
    const socket = s.sockets[0] as FakeSocket;
    const frames = [1, 2, 3].map((seq) =>
      server.recv({ type: 1, content: `m${seq}` }, { messageSeq: seq }),
    );
    const all = Uint8Array.from(frames.flatMap((f) => [...f]));
    for (const byte of all.subarray(0, firstOf(frames).length)) socket.deliver(Uint8Array.of(byte));
    socket.deliver(all.subarray(firstOf(frames).length));
    expect(heard).toEqual([1, 2, 3]);
  });
});

describe("chat manager over the link", () => {
  it("numbers sends from 1 and names them with the device id", async () => {
    const s = setup();
    const a = await s.im.chatManager.send(new MessageText("a"), peer);
    const b = await s.im.chatManager.send(new MessageText("b"), peer);
    expect([a.clientSeq, b.clientSeq]).toEqual([1, 2]);
    expect(a.clientMsgNo).toMatch(/^[0-9a-f]{32}_0_3$/);
    expect(a.status).toBe(0);
  });

  it("holds SENDs until the CONNACK, then sends them once, under the new key", async () => {
    const s = setup();
    s.im.connect();
    await s.im.chatManager.send(new MessageText("early"), peer);
    (s.sockets[0] as FakeSocket).open();
    await vi.advanceTimersByTimeAsync(500);
    const server = new FakeServerLink(s.sockets[0] as FakeSocket);
    expect(sends(server)).toEqual([]);
    server.connack();
    await vi.advanceTimersByTimeAsync(500);
    expect(sends(server).map((p) => server.payloadOf(p))).toEqual([
      { type: 1, content: "early", format: "" },
    ]);
  });

  it("seven quick sends leave as one message of five SENDs, then one of two", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const socket = s.sockets[0] as FakeSocket;
    const before = socket.sent.length;
    for (let i = 0; i < 7; i++) await s.im.chatManager.send(new MessageText(`m${i}`), peer);
    await vi.advanceTimersByTimeAsync(100);
    await vi.advanceTimersByTimeAsync(100);
    const messages = socket.sent.slice(before);
    expect(messages).toHaveLength(2);
    expect(sends(server).map((p) => p.clientSeq)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(socket.sent[before]?.[0]).toBe(0x32);
  });

  it("SENDACK removes the send whatever its code; the rest go out again after a reconnect", async () => {
    const s = setup();
    s.im.connect();
    const first = handshake(s);
    const acks: [number, number][] = [];
    s.im.chatManager.addMessageStatusListener((ack) => acks.push([ack.clientSeq, ack.reasonCode]));
    for (let i = 0; i < 3; i++) await s.im.chatManager.send(new MessageText(`m${i}`), peer);
    await vi.advanceTimersByTimeAsync(100);
    const socket = s.sockets[0] as FakeSocket;
    socket.deliver(first.sendack(2, 3));
    expect(acks).toEqual([[2, 3]]);
    socket.serverClose();
    await vi.advanceTimersByTimeAsync(3_000);
    const second = handshake(s);
    const resent = sends(second);
    expect(resent.map((p) => p.clientSeq)).toEqual([1, 3]);
    expect(resent.map((p) => p.dup)).toEqual([false, false]);
    expect(resent.map((p) => second.payloadOf(p))).toEqual([
      { type: 1, content: "m0", format: "" },
      { type: 1, content: "m2", format: "" },
    ]);
    expect(firstOf(resent).clientMsgNo).toBe(firstOf(sends(first)).clientMsgNo);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(sends(second)).toHaveLength(2);
  });

  it("a send taken out of the sending queue leaves neither with the timer nor the resend", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    await s.im.chatManager.send(new MessageText("keep"), peer);
    const dropped = await s.im.chatManager.send(new MessageText("drop"), peer);
    s.im.chatManager.deleteMessageFromSendingQueue(dropped.clientSeq ?? 0);
    await vi.advanceTimersByTimeAsync(100);
    expect(sends(server).map((p) => p.clientSeq)).toEqual([1]);
    (s.sockets[0] as FakeSocket).serverClose();
    await vi.advanceTimersByTimeAsync(3_000);
    expect(sends(handshake(s)).map((p) => p.clientSeq)).toEqual([1]);
  });

  it("a media send waits for its upload and then carries the remote address", async () => {
    const { s, server, image, task } = await sendImageAwaitingUpload("/home/me/secret.png");
    await vi.advanceTimersByTimeAsync(500);
    expect(sends(server)).toEqual([]);
    // a reconnection before the upload ends sends nothing either
    (s.sockets[0] as FakeSocket).serverClose();
    await vi.advanceTimersByTimeAsync(3_000);
    const again = handshake(s);
    expect(sends(again)).toEqual([]);
    image.url = "https://cdn.test/a.png";
    task.status = TaskStatus.success;
    task.update();
    const sent = sends(again);
    expect(sent).toHaveLength(1);
    expect(again.payloadOf(firstOf(sent))).toMatchObject({
      type: 2,
      url: "https://cdn.test/a.png",
    });
  });

  it.each([
    ["fails", TaskStatus.fail],
    ["succeeds without a remote address", TaskStatus.success],
  ])(
    "a media send whose upload %s never leaves, not even after a reconnect",
    async (_n, status) => {
      const { s, server, task } = await sendImageAwaitingUpload("/home/me/a.png");
      task.status = status;
      task.update();
      await vi.advanceTimersByTimeAsync(500);
      (s.sockets[0] as FakeSocket).serverClose();
      await vi.advanceTimersByTimeAsync(3_000);
      const again = handshake(s);
      await vi.advanceTimersByTimeAsync(500);
      expect([...sends(server), ...sends(again)]).toEqual([]);
    },
  );

  it("a media send with neither a file nor a remote address is not sent", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const sent = await s.im.chatManager.send(new ImageContent(), peer);
    await vi.advanceTimersByTimeAsync(500);
    expect(sends(server)).toEqual([]);
    expect(sent.status).toBe(MessageStatus.Fail);
  });

  it("RECV: acknowledged at once with its id, seq and flags; commands reach only the command listeners", () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const messages: Message[] = [];
    const commands: Message[] = [];
    s.im.chatManager.addMessageListener((m) => messages.push(m));
    s.im.chatManager.addCMDListener((m) => commands.push(m));
    const socket = s.sockets[0] as FakeSocket;
    socket.deliver(
      server.recv(
        { type: 1, content: "hi" },
        { messageSeq: 9, messageID: "18446744073709551615", syncOnce: true, noPersist: true },
      ),
    );
    socket.deliver(server.recv({ type: 99, cmd: "typing" }, { messageSeq: 10 }));
    const acks = server.ofType<RecvackPacket>(PacketType.RECVACK);
    expect(
      acks.map((a) => [
        a.messageID.toFixed(),
        a.messageSeq,
        a.reddot,
        a.syncOnce,
        a.noPersist,
        a.dup,
      ]),
    ).toEqual([
      ["18446744073709551615", 9, true, true, true, false],
      ["5010", 10, true, false, false, false],
    ]);
    expect(messages.map((m) => m.messageID)).toEqual(["18446744073709551615"]);
    expect(commands.map((m) => m.messageSeq)).toEqual([10]);
    expect(s.im.conversationManager.conversations).toHaveLength(1);
  });

  it("a RECV whose msgKey does not match is dropped without RECVACK; the link stays up", () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const messages: Message[] = [];
    s.im.chatManager.addMessageListener((m) => messages.push(m));
    const socket = s.sockets[0] as FakeSocket;
    socket.deliver(
      server.recv({ type: 1, content: "x" }, { messageSeq: 4 }, (p) => (p.messageSeq = 5)),
    );
    socket.deliver(server.recv({ type: 1, content: "y" }, { messageSeq: 6 }));
    expect(messages.map((m) => m.messageSeq)).toEqual([6]);
    expect(server.ofType<RecvackPacket>(PacketType.RECVACK).map((a) => a.messageSeq)).toEqual([6]);
    expect(s.logs.some((l) => l.startsWith("非法的消息，期望msgKey:"))).toBe(true);
    expect(s.im.connectManager.connected()).toBe(true);
  });
});

describe("receiving in slices", () => {
  /** A link whose later tasks wait in `tasks`, on a clock that the listeners move. */
  function slicedLink(budget: number) {
    const tasks: (() => void)[] = [];
    const clock = { now: 0 };
    const { factory, sockets } = fakeSockets();
    const im = new REDAD(
      (config) => {
        config.platform = factory;
        config.addr = "ws://im.test/im";
        config.uid = "u1";
        config.logger = silentLogger;
        config.receiveSliceBudget = budget;
      },
      { yieldTo: (run) => tasks.push(run), now: () => clock.now },
    );
    current = { im, sockets, statuses: [], delays: [], logs: [] };
    const heard: number[] = [];
    im.connect();
    /** Runs the waiting tasks; gives the sequence numbers each of them heard. */
    const runTasks = (limit = Infinity): number[][] => {
      const slices: number[][] = [];
      while (tasks.length > 0 && slices.length < limit) {
        const before = heard.length;
        tasks.shift()?.();
        slices.push(heard.slice(before));
      }
      return slices;
    };
    /** Opens the latest socket and answers its CONNECT (handled on a later task too). */
    const link = (): FakeServerLink => {
      const socket = sockets[sockets.length - 1] as FakeSocket;
      socket.open();
      const server = new FakeServerLink(socket);
      server.connack();
      runTasks();
      return server;
    };
    const server = link();
    return { im, sockets, clock, heard, runTasks, link, server };
  }

  const burst = (server: FakeServerLink, from: number, count: number) =>
    Array.from({ length: count }, (_, i) =>
      server.recv({ type: 1, content: `m${from + i}` }, { messageSeq: from + i }),
    );
  const joined = (frames: Uint8Array[]) => Uint8Array.from(frames.flatMap((f) => [...f]));
  const ackedSeqs = (server: FakeServerLink) =>
    server.ofType<RecvackPacket>(PacketType.RECVACK).map((a) => a.messageSeq);

  it.each([
    // budget, cost of one message, the messages each slice handles
    [8, 3, [3, 3, 3, 1]],
    [8, 10, [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]],
    [8, 0.5, [10]],
    [30, 4, [8, 2]],
  ])(
    "a slice ends once its budget (%d ms) is spent; messages of %d ms: %j",
    (budget, cost, sizes) => {
      const l = slicedLink(budget);
      l.im.chatManager.addMessageListener((m) => {
        l.heard.push(m.messageSeq);
        l.clock.now += cost;
      });
      const socket = l.sockets[0] as FakeSocket;
      const frames = burst(l.server, 1, 10);
      // one message of four packets, then six messages of one
      socket.deliver(joined(frames.slice(0, 4)));
      for (const frame of frames.slice(4)) socket.deliver(frame);
      expect(l.heard).toEqual([]); // nothing in the socket's own events
      const slices = l.runTasks();
      expect(slices.map((slice) => slice.length)).toEqual(sizes);
      expect(l.heard).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
      // each slice's RECVACKs leave together, one WebSocket message per slice
      expect(ackedSeqs(l.server)).toEqual(l.heard);
      const ackMessages = socket.sent.filter((m) => (m[0] as number) >> 4 === PacketType.RECVACK);
      expect(ackMessages).toHaveLength(sizes.length);
    },
  );

  it("messages that arrive while slices run are handled after those before them", () => {
    const l = slicedLink(8);
    l.im.chatManager.addMessageListener((m) => {
      l.heard.push(m.messageSeq);
      l.clock.now += 5;
    });
    const socket = l.sockets[0] as FakeSocket;
    const frames = burst(l.server, 1, 9);
    socket.deliver(joined(frames.slice(0, 5)));
    expect(l.runTasks(1)).toEqual([[1, 2]]);
    // the last packet of this message lies across two messages
    const rest = joined(frames.slice(5));
    socket.deliver(rest.subarray(0, rest.length - 3));
    expect(l.runTasks(1)).toEqual([[3, 4]]);
    socket.deliver(rest.subarray(rest.length - 3));
    expect(l.runTasks()).toEqual([[5, 6], [7, 8], [9]]);
    expect(ackedSeqs(l.server)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });

  it("a link that closes mid-burst loses nothing it delivered, and its close is told after it", async () => {
    const l = slicedLink(8);
    const texts: string[] = [];
    const statuses: number[] = [];
    l.im.connectManager.addConnectStatusListener((status) => statuses.push(status));
    l.im.chatManager.addMessageListener((m) => {
      l.heard.push(m.messageSeq);
      texts.push((m.content as MessageText).content);
      l.clock.now += 3;
    });
    const first = l.sockets[0] as FakeSocket;
    first.deliver(joined(burst(l.server, 1, 8)));
    // and the start of a packet that the closing socket never finishes
    const cut = burst(l.server, 99, 1)[0] as Uint8Array;
    first.deliver(cut.subarray(0, 10));
    expect(l.runTasks(1)).toEqual([[1, 2, 3]]);
    first.serverClose();
    expect(statuses).toEqual([]);
    expect(l.runTasks(1)).toEqual([[4, 5, 6]]);
    expect(statuses).toEqual([]);
    expect(l.runTasks()).toEqual([[7, 8]]);
    expect(statuses).toEqual([ConnectStatus.Disconnect]);
    await vi.advanceTimersByTimeAsync(3_000);
    const server2 = l.link();
    (l.sockets[1] as FakeSocket).deliver(joined(burst(server2, 9, 2)));
    expect(l.runTasks()).toEqual([[9, 10]]);
    expect(texts).toEqual(["m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10"]);
    expect(l.im.connectManager.connected()).toBe(true);
    // RECVACKs answer on the socket of their packets: those due after the close are not sent
    expect(ackedSeqs(l.server)).toEqual([1, 2, 3]);
    expect(ackedSeqs(server2)).toEqual([9, 10]);
  });

  it("a packet whose handling throws drops neither the packets queued after it nor the close", async () => {
    const l = slicedLink(8);
    const statuses: number[] = [];
    l.im.connectManager.addConnectStatusListener((status) => statuses.push(status));
    l.im.chatManager.addMessageListener((m) => l.heard.push(m.messageSeq));
    failOnSeq(l.im, 2);
    const socket = l.sockets[0] as FakeSocket;
    socket.deliver(joined(burst(l.server, 1, 4)));
    socket.serverClose();
    l.runTasks();
    expect(l.heard).toEqual([1, 3, 4]);
    expect(statuses).toEqual([ConnectStatus.Disconnect]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(l.sockets).toHaveLength(2);
  });

  it("a kick delivered just before the socket closes is heard before the close: no reconnect", async () => {
    const l = slicedLink(8);
    const statuses: number[] = [];
    l.im.connectManager.addConnectStatusListener((status) => statuses.push(status));
    const socket = l.sockets[0] as FakeSocket;
    const { DisconnectPacket } = await import("../proto/packets");
    socket.deliver(
      joined([...burst(l.server, 1, 3), l.server.peer.disconnect(new DisconnectPacket())]),
    );
    socket.serverClose();
    l.runTasks();
    expect(statuses).toEqual([ConnectStatus.ConnectKick, ConnectStatus.Disconnect]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(l.sockets).toHaveLength(1);
  });

  it("a link closed on purpose drops what it delivered and did not handle yet", () => {
    const l = slicedLink(8);
    l.im.chatManager.addMessageListener((m) => {
      l.heard.push(m.messageSeq);
      l.clock.now += 3;
    });
    (l.sockets[0] as FakeSocket).deliver(joined(burst(l.server, 1, 8)));
    expect(l.runTasks(1)).toEqual([[1, 2, 3]]);
    l.im.disconnect();
    l.runTasks();
    expect(l.heard).toEqual([1, 2, 3]);
  });
});

describe("subscriptions", () => {
  it("sends SUB with the query's parameters and again after a reconnection", async () => {
    const s = setup();
    s.im.connect();
    const server = handshake(s);
    const heard: unknown[][] = [];
    s.im.onSubscribe("room-1?a=1&flag", (...args) => heard.push(args));
    const subs = server.ofType<SubPacket>(PacketType.SUB);
    expect(subs.map((p) => [p.channelID, p.channelType, p.action, p.param])).toEqual([
      ["room-1", 7, 0, '{"a":"1"}'],
    ]);
    const { SubackPacket } = await import("../proto/packets");
    const ack = new SubackPacket();
    Object.assign(ack, { channelID: "room-1", channelType: 7, action: 0, reasonCode: 1 });
    (s.sockets[0] as FakeSocket).deliver(server.peer.suback(ack));
    expect(heard).toEqual([[undefined, 1]]);
    (s.sockets[0] as FakeSocket).serverClose();
    await vi.advanceTimersByTimeAsync(3_000);
    const again = handshake(s);
    expect(again.ofType<SubPacket>(PacketType.SUB)).toHaveLength(1);
  });
});
