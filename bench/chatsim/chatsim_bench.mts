// Throughput of the simulated chat service on one IM link, beside the same crypto in a bare loop
// (the floor): RECVs pushed to one connection per second (encode + encrypt + msgKey), and SENDs
// accepted per second (split + decode + msgKey check + decrypt + store + SENDACK).

import WebSocket from "../../tools/chatsim/node_modules/ws/wrapper.mjs";
import { startChatsim } from "../../tools/chatsim/testing.mjs";
import {
  decodePacket,
  encodePacket,
} from "../../tools/chatsim/src/wire/codec.ts";
import {
  LinkCipher,
  generateKeyPair,
  recvVerificationText,
  sendVerificationText,
} from "../../tools/chatsim/src/wire/crypto.ts";
import {
  NO_FLAGS,
  PacketType,
  type RecvPacket,
  type SendPacket,
} from "../../tools/chatsim/src/wire/packets.ts";
import { PacketSplitter } from "../../tools/chatsim/src/wire/splitter.ts";

const PUSH = Number(process.env.BENCH_PUSH ?? 100_000);
const SENDS = Number(process.env.BENCH_SENDS ?? 100_000);
const BATCH = 50;
const VERSION = 4;

interface BenchLink {
  ws: WebSocket;
  cipher: LinkCipher;
  /** Counts packets by type as they arrive. */
  counts: Map<number, number>;
  last: Map<number, Buffer>;
  waiters: (() => void)[];
}

function open(addr: string, uid: string, token: string): Promise<BenchLink> {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(addr);
    const keys = generateKeyPair();
    const splitter = new PacketSplitter();
    const link = {
      ws,
      counts: new Map(),
      last: new Map(),
      waiters: [],
    } as unknown as BenchLink;
    ws.on("message", (data: Buffer) => {
      for (const raw of splitter.push(data)) {
        const type = (raw[0] as number) >> 4;
        link.counts.set(type, (link.counts.get(type) ?? 0) + 1);
        link.last.set(type, raw);
        if (type === PacketType.CONNACK) {
          const ack = decodePacket(raw, 0);
          if (ack.type !== PacketType.CONNACK || ack.reasonCode !== 1)
            return reject(new Error("CONNECT refused"));
          link.cipher = LinkCipher.agree(
            keys.privateKey,
            Buffer.from(ack.serverKey, "base64"),
            ack.salt,
          );
          resolve(link);
        }
      }
      for (const w of link.waiters.splice(0)) w();
    });
    ws.once("error", reject);
    ws.once("open", () =>
      ws.send(
        encodePacket(
          {
            type: PacketType.CONNECT,
            version: 5,
            deviceFlag: 1,
            deviceId: "bench",
            uid,
            token,
            clientTimestamp: BigInt(Date.now()),
            clientKey: keys.publicKey.toString("base64"),
          },
          0,
        ),
      ),
    );
  });
}

async function until(
  link: BenchLink,
  type: number,
  count: number,
): Promise<void> {
  while ((link.counts.get(type) ?? 0) < count)
    await new Promise<void>((r) => link.waiters.push(r));
}

function seconds(start: bigint): number {
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function row(name: string, count: number, secs: number): number {
  const rate = count / secs;
  console.log(
    `${name.padEnd(44)} ${(secs * 1e3).toFixed(0).padStart(7)} ms ${rate.toFixed(0).padStart(9)} msgs/s`,
  );
  return rate;
}

/** The server's crypto for one RECV, in a bare loop. */
function recvFloor(cipher: LinkCipher, count: number): number {
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) {
    const payload = cipher.encrypt(
      JSON.stringify({ type: 1, content: `bench ${i}` }),
    );
    const p: RecvPacket = {
      type: PacketType.RECV,
      flags: { ...NO_FLAGS, reddot: true },
      setting: 0,
      msgKey: "",
      fromUid: "u_alice",
      channelId: "u_alice",
      channelType: 1,
      expire: 0,
      clientMsgNo: "0123456789abcdef0123456789abcdef",
      messageId: 9007199254750992n + BigInt(i),
      messageSeq: i + 3,
      timestamp: 1_765_000_000,
      topic: "",
      payload: Buffer.from(payload, "latin1"),
    };
    p.msgKey = cipher.msgKey(recvVerificationText(p, payload));
    encodePacket(p, VERSION);
  }
  return seconds(start);
}

function sendPackets(
  cipher: LinkCipher,
  count: number,
  prefix: string,
): Buffer[] {
  const out: Buffer[] = [];
  for (let i = 0; i < count; i++) {
    const payload = cipher.encrypt(
      JSON.stringify({ type: 1, content: `bench ${i}` }),
    );
    const p: SendPacket = {
      type: PacketType.SEND,
      flags: { ...NO_FLAGS, reddot: true },
      setting: 0,
      clientSeq: i + 1,
      clientMsgNo: `${prefix}${i}`,
      channelId: "u_bob",
      channelType: 1,
      expire: 0,
      msgKey: "",
      topic: "",
      payload: Buffer.from(payload, "latin1"),
    };
    p.msgKey = cipher.msgKey(sendVerificationText(p, payload));
    out.push(encodePacket(p, VERSION));
  }
  return out;
}

/** The server's crypto for one SEND, in a bare loop: decode, msgKey check, decrypt, parse, SENDACK. */
function sendFloor(cipher: LinkCipher, packets: Buffer[]): number {
  const utf8 = new TextDecoder("utf-8", { fatal: true });
  const start = process.hrtime.bigint();
  for (let i = 0; i < packets.length; i++) {
    const p = decodePacket(packets[i] as Buffer, VERSION) as SendPacket;
    const text = p.payload.toString("latin1");
    if (cipher.msgKey(sendVerificationText(p, text)) !== p.msgKey)
      throw new Error("msgKey");
    JSON.parse(utf8.decode(cipher.decrypt(text)));
    encodePacket(
      {
        type: PacketType.SENDACK,
        messageId: 1n + BigInt(i),
        clientSeq: p.clientSeq,
        messageSeq: i + 1,
        reasonCode: 1,
      },
      VERSION,
    );
  }
  return seconds(start);
}

const sim = await startChatsim();
try {
  console.log(
    `chatsim benchmark: ${PUSH} RECVs pushed, ${SENDS} SENDs accepted, one link each, server version ${VERSION}`,
  );
  // ---- RECV push ----
  const bob = await open(sim.wsAddr, "u_bob", "token-bob");
  await sim.control("POST", "flood", {
    from_uid: "u_alice",
    channel_id: "u_bob",
    channel_type: 1,
    count: 2000,
  });
  await until(bob, PacketType.RECV, 2000);
  let start = process.hrtime.bigint();
  await sim.control("POST", "flood", {
    from_uid: "u_alice",
    channel_id: "u_bob",
    channel_type: 1,
    count: PUSH,
  });
  await until(bob, PacketType.RECV, 2000 + PUSH);
  const pushRate = row(
    "RECV pushed to one connection (chatsim)",
    PUSH,
    seconds(start),
  );
  const lastRecv = decodePacket(
    bob.last.get(PacketType.RECV) as Buffer,
    VERSION,
  ) as RecvPacket;
  const text = lastRecv.payload.toString("latin1");
  if (
    bob.cipher.msgKey(recvVerificationText(lastRecv, text)) !== lastRecv.msgKey
  )
    throw new Error("bad msgKey in the push");
  const pushFloor = row(
    "  floor: encrypt + msgKey + encode, bare loop",
    PUSH,
    recvFloor(bob.cipher, PUSH),
  );

  // ---- SEND accept ----
  const alice = await open(sim.wsAddr, "u_alice", "token-alice");
  bob.ws.close();
  const warm = sendPackets(alice.cipher, 2000, "warm-");
  for (let i = 0; i < warm.length; i += BATCH)
    alice.ws.send(Buffer.concat(warm.slice(i, i + BATCH)));
  await until(alice, PacketType.SENDACK, warm.length);
  const packets = sendPackets(alice.cipher, SENDS, "bench-");
  start = process.hrtime.bigint();
  for (let i = 0; i < packets.length; i += BATCH)
    alice.ws.send(Buffer.concat(packets.slice(i, i + BATCH)));
  await until(alice, PacketType.SENDACK, warm.length + SENDS);
  const sendRate = row(
    "SEND accepted on one connection (chatsim)",
    SENDS,
    seconds(start),
  );
  const lastAck = decodePacket(
    alice.last.get(PacketType.SENDACK) as Buffer,
    VERSION,
  );
  if (lastAck.type !== PacketType.SENDACK || lastAck.reasonCode !== 1)
    throw new Error("a SEND was refused");
  const sendFloorRate = row(
    "  floor: decode + msgKey + decrypt + SENDACK",
    SENDS,
    sendFloor(alice.cipher, packets),
  );
  alice.ws.close();

  console.log("");
  console.log(
    `RECV push: ${(pushFloor / pushRate).toFixed(2)}x the floor (goal <= 2x), ${pushRate >= 10_000 ? "meets" : "misses"} 10,000 msgs/s`,
  );
  console.log(
    `SEND accept: ${(sendFloorRate / sendRate).toFixed(2)}x the floor (goal <= 2x), ${sendRate >= 10_000 ? "meets" : "misses"} 10,000 msgs/s`,
  );
} finally {
  await sim.stop();
}
