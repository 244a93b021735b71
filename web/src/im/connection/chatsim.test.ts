// The connection and chat managers against the simulated chat service over loopback
// WebSockets (its codec and crypto are its own), with short intervals where time matters.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { silentLogger } from "../../lib/log";
import { MessageTask, TaskStatus } from "../chat/task";
import { REDAD } from "../client";
import type { VnConfig } from "../config";
import { Channel } from "../model/channel";
import { MessageText } from "../model/contents/basic";
import { ImageContent } from "../model/contents/media";
import type { Message } from "../model/message";
import type { SendackPacket } from "../proto/packets";
import { ConnectStatus } from "./connect_status";
import type { WebSocketLike } from "./vn_websocket";

interface Chatsim {
  wsAddr: string;
  control(method: string, path: string, body?: unknown): Promise<Record<string, unknown>>;
  stop(): Promise<unknown>;
}

interface ReceivedSend {
  uid: string;
  client_seq: number;
  client_msg_no: string;
  payload: unknown;
  reason_code: number;
  duplicate: boolean;
  expire: number;
}

const CHATSIM = new URL("../../../../tools/chatsim/testing.mjs", import.meta.url).pathname;
const bob = new Channel("u_bob", 1);

let sim: Chatsim;
const clients: REDAD[] = [];

beforeAll(async () => {
  const module = (await import(/* @vite-ignore */ CHATSIM)) as {
    startChatsim(options?: object): Promise<Chatsim>;
  };
  sim = await module.startChatsim();
}, 30_000);

afterAll(async () => {
  await sim?.stop();
});

beforeEach(async () => {
  await sim.control("POST", "reset");
});

afterEach(() => {
  for (const client of clients.splice(0)) client.destroy();
});

interface Client {
  im: REDAD;
  statuses: [number, number][];
  delays: number[];
  /** Every WebSocket message the client sent, per socket. */
  frames: Uint8Array[][];
  acks: SendackPacket[];
}

function client(configure: (config: VnConfig) => void = () => {}): Client {
  const frames: Uint8Array[][] = [];
  const im = new REDAD((config) => {
    config.logger = silentLogger;
    config.addr = sim.wsAddr;
    config.uid = "u_alice";
    config.token = "token-alice";
    config.reconnectInterval = 200;
    config.platform = (addr) => {
      const socket = new WebSocket(addr);
      const sent: Uint8Array[] = [];
      frames.push(sent);
      const send = socket.send.bind(socket);
      socket.send = ((data: Uint8Array) => {
        sent.push(Uint8Array.from(data));
        send(data);
      }) as typeof socket.send;
      return socket as unknown as WebSocketLike;
    };
    configure(config);
  });
  clients.push(im);
  const c: Client = { im, statuses: [], delays: [], frames, acks: [] };
  im.connectManager.addConnectStatusListener((status, code) => c.statuses.push([status, code]));
  im.connectManager.addConnectDelayListener((ms) => c.delays.push(ms));
  im.chatManager.addMessageStatusListener((ack) => c.acks.push(ack));
  return c;
}

async function until(what: string, test: () => boolean | Promise<boolean>, ms = 10_000) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function received(): Promise<ReceivedSend[]> {
  return ((await sim.control("GET", "received?uid=u_alice")).sends as ReceivedSend[]) ?? [];
}

async function recvacks(): Promise<{ message_id: string; message_seq: number; flags: object }[]> {
  return (await sim.control("GET", "recvacks?uid=u_alice")).recvacks as never;
}

async function links(): Promise<{ uid: string; connected: boolean; subscriptions: string[] }[]> {
  return (await sim.control("GET", "links")).links as never;
}

async function connected(c: Client, count = 1) {
  await until(
    "Connected",
    () => c.statuses.filter(([s]) => s === ConnectStatus.Connected).length >= count,
  );
}

function fromBob(text: string, header?: object) {
  return sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text,
    ...(header ? { header } : {}),
  });
}

function heard(c: Client): Message[] {
  const messages: Message[] = [];
  c.im.chatManager.addMessageListener((m) => messages.push(m));
  return messages;
}

describe("against chatsim", () => {
  it.each(["none", 3, 4])(
    "server version %s: send → SENDACK, push → RECVACK with its id, seq and flags",
    async (version) => {
      await sim.control("POST", "settings", { server_version: version });
      const c = client();
      const messages = heard(c);
      c.im.connect();
      await connected(c);
      await c.im.chatManager.send(new MessageText("你好 Bob"), bob);
      await until("SENDACK", () => c.acks.length === 1);
      expect(c.acks[0]?.reasonCode).toBe(1);
      const [sent] = await received();
      expect(sent?.payload).toEqual({ type: 1, content: "你好 Bob", format: "" });
      const pushed = (await fromBob("hi", {
        red_dot: true,
        sync_once: true,
        no_persist: true,
      })) as {
        message_idstr: string;
        message_seq: number;
      };
      await until("RECV", () => messages.some((m) => m.fromUID === "u_bob"));
      const got = messages.find((m) => m.fromUID === "u_bob");
      expect(got?.messageID).toBe(pushed.message_idstr);
      await until("RECVACK", async () => (await recvacks()).length === 1);
      expect(await recvacks()).toMatchObject([
        {
          message_id: pushed.message_idstr,
          message_seq: pushed.message_seq,
          flags: { reddot: true, sync_once: true, no_persist: true },
        },
      ]);
    },
  );

  it("a RECV with a wrong msgKey is dropped without RECVACK", async () => {
    const c = client();
    const messages = heard(c);
    c.im.connect();
    await connected(c);
    await sim.control("POST", "faults/wrong_msg_key", { count: 1 });
    await fromBob("forged");
    await fromBob("genuine");
    await until("the genuine message", () => messages.length === 1);
    await sleep(100);
    expect(messages.map((m) => (m.content as MessageText).content)).toEqual(["genuine"]);
    expect(await recvacks()).toHaveLength(1);
    expect(c.im.connectManager.connected()).toBe(true);
  });

  it("after the server closes: reconnects, resends under the new key, stored once each", async () => {
    const c = client();
    c.im.connect();
    await connected(c);
    await sim.control("POST", "faults/delay_sendack", { ms: 60_000 });
    for (let i = 0; i < 3; i++) await c.im.chatManager.send(new MessageText(`m${i}`), bob);
    await until("three SENDs", async () => (await received()).length === 3);
    await sim.control("POST", "faults/delay_sendack", { off: true });
    await sim.control("POST", "links/close", { uid: "u_alice" });
    await until("Disconnect", () => c.statuses.some(([s]) => s === ConnectStatus.Disconnect));
    await connected(c, 2);
    await until("three SENDACKs", () => c.acks.length === 3);
    const sends = await received();
    expect(sends.map((s) => [s.client_seq, s.duplicate, s.reason_code])).toEqual([
      [1, false, 1],
      [2, false, 1],
      [3, false, 1],
      [1, true, 1],
      [2, true, 1],
      [3, true, 1],
    ]);
    const stored = (await sim.control("GET", "channels/1/u_bob/messages?peer=u_alice"))
      .messages as {
      client_msg_no: string;
    }[];
    const numbers = sends.slice(0, 3).map((s) => s.client_msg_no);
    for (const no of numbers) expect(stored.filter((m) => m.client_msg_no === no)).toHaveLength(1);
  });

  it("ignored PINGs: after the 4th tick 9999 and a new link", async () => {
    const c = client((config) => {
      config.heartbeatInterval = 100;
    });
    c.im.connect();
    await connected(c);
    await until("a PONG", () => c.delays.length > 0);
    await sim.control("POST", "faults/ignore_pings", {});
    await until("9999", () => c.delays.includes(9999));
    await sim.control("POST", "faults/ignore_pings", { off: true });
    await connected(c, 2);
    expect(c.frames.length).toBe(2);
  });

  it("DISCONNECT is a kick: ConnectKick and no reconnection", async () => {
    const c = client();
    c.im.connect();
    await connected(c);
    await sim.control("POST", "kick", { uid: "u_alice", reason_code: 0 });
    await until("ConnectKick", () => c.statuses.some(([s]) => s === ConnectStatus.ConnectKick));
    await until("Disconnect", () => c.statuses.some(([s]) => s === ConnectStatus.Disconnect));
    await sleep(600); // time for a reconnection that must not come
    expect(c.statuses.slice(1)).toEqual([
      [ConnectStatus.ConnectKick, 0],
      [ConnectStatus.Disconnect, 0],
    ]);
    expect(c.frames).toHaveLength(1);
  });

  it.each([2, 22])("CONNACK %i: ConnectFail and no further attempt", async (code) => {
    await sim.control("POST", "faults/refuse_connack", { code });
    const c = client();
    c.im.connect();
    await until("ConnectFail", () => c.statuses.some(([s]) => s === ConnectStatus.ConnectFail));
    await sleep(600);
    expect(c.statuses[0]).toEqual([ConnectStatus.ConnectFail, code]);
    expect(c.frames).toHaveLength(1);
  });

  it("seven quick sends leave as one WebSocket message of five SENDs, then one of two", async () => {
    const c = client();
    c.im.connect();
    await connected(c);
    const before = c.frames[0]?.length ?? 0;
    for (let i = 0; i < 7; i++) await c.im.chatManager.send(new MessageText(`q${i}`), bob);
    await until("seven SENDACKs", () => c.acks.length === 7);
    const sendFrames = (c.frames[0] ?? []).slice(before).filter((f) => f[0] === 0x32);
    const countSends = (frame: Uint8Array) => {
      let n = 0;
      for (let at = 0; at < frame.length;) {
        let length = 0;
        let shift = 1;
        let i = at + 1;
        for (;;) {
          const byte = frame[i++] as number;
          length += (byte & 0x7f) * shift;
          shift *= 128;
          if ((byte & 0x80) === 0) break;
        }
        at = i + length;
        n++;
      }
      return n;
    };
    expect(sendFrames.map(countSends)).toEqual([5, 2]);
    expect((await received()).map((s) => s.client_seq)).toEqual([1, 2, 3, 4, 5, 6, 7]);
  });

  it.each([
    ["split at every byte", "split_frames", {}],
    ["coalesced", "coalesce", { count: 3 }],
  ])("packets %s are all handled in order", async (_name, fault, body) => {
    const c = client();
    const messages = heard(c);
    c.im.connect();
    await connected(c);
    await sim.control("POST", `faults/${fault}`, body);
    for (let i = 0; i < 3; i++) await fromBob(`f${i}`);
    await until("three messages", () => messages.length === 3);
    expect(messages.map((m) => (m.content as MessageText).content)).toEqual(["f0", "f1", "f2"]);
    await sim.control("DELETE", "faults");
  });

  it("SUB gets its SUBACK, and is sent again on the next link", async () => {
    const c = client();
    c.im.connect();
    await connected(c);
    const acks: unknown[][] = [];
    c.im.onSubscribe(new Channel("g_team", 2), (...args) => acks.push(args));
    await until("SUBACK", () => acks.length === 1);
    expect(acks[0]).toEqual([undefined, 1]);
    expect((await links()).find((l) => l.connected)?.subscriptions).toEqual(["2:g_team"]);
    await sim.control("POST", "links/close", { uid: "u_alice" });
    await until("SUBACK again", () => acks.length === 2);
  });

  it("two connect() during a slow address fetch open one socket", async () => {
    let asked = 0;
    const c = client((config) => {
      config.provider.connectAddrCallback = (k) => {
        asked++;
        setTimeout(() => k(sim.wsAddr), 150);
      };
    });
    c.im.connect();
    c.im.connect();
    await connected(c);
    c.im.connect();
    await sleep(300);
    expect([asked, c.frames.length]).toEqual([1, 1]);
    expect((await links()).filter((l) => l.connected)).toHaveLength(1);
  });

  it("a failing address source is asked again until the link is up", async () => {
    let asked = 0;
    const c = client((config) => {
      config.provider.connectAddrCallback = async (k) => {
        asked++;
        if (asked < 3) throw new Error("users/u_alice/im answered 500");
        k(sim.wsAddr);
      };
    });
    c.im.connect();
    await connected(c);
    expect(asked).toBe(3);
  });

  it("a media send waits for its upload; the peer never sees the local path", async () => {
    let task: MessageTask | undefined;
    const c = client((config) => {
      config.provider.messageUploadTaskCallback = (message) => (task = new MessageTask(message));
    });
    c.im.connect();
    await connected(c);
    const image = new ImageContent();
    image.file = new Blob([new Uint8Array(8)]);
    image.localUrl = "/home/alice/Pictures/private.png";
    image.width = 4;
    image.height = 2;
    await c.im.chatManager.send(image, bob);
    await sleep(300);
    expect(await received()).toEqual([]);
    image.url = "http://127.0.0.1/uploads/a.png";
    if (!task) throw new Error("no upload task");
    task.status = TaskStatus.success;
    task.update();
    await until("SENDACK", () => c.acks.length === 1);
    const [sent] = await received();
    expect(sent?.payload).toMatchObject({ type: 2, url: "http://127.0.0.1/uploads/a.png" });
    expect(JSON.stringify(sent?.payload)).not.toContain("private.png");
  });
});
