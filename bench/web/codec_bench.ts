// IM codec and payload encryption throughput in Node. Encode and decode of 100k SEND and RECV
// packets, then payload encryption MB/s beside Node's own AES-128-CBC (the floor), as ratios.

import { createCipheriv, createDecipheriv } from "node:crypto";
import { silentLogger } from "../../web/src/lib/log";
import { RecvPacket, SendPacket } from "../../web/src/im/proto/packets";
import { Proto } from "../../web/src/im/proto/proto";
import { PacketSplitter } from "../../web/src/im/proto/unpacket";
import { msgKeyOf, RecvOpener, recvVerificationText } from "../../web/src/im/security/msg_key";
import { ivBytes, SecurityManager } from "../../web/src/im/security/security_manager";
import { Peer } from "../../web/src/im/testing/peer";

const COUNT = 100_000;
const AES_KEY = "0123456789abcdef";
const AES_IV = "bench-salt-16chr";

function time(fn: () => void): number {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

function line(name: string, seconds: number, count: number, extra = ""): void {
  const rate = count / seconds;
  console.log(`${name.padEnd(34)} ${(seconds * 1e3).toFixed(0).padStart(7)} ms  ${rate.toFixed(0).padStart(9)} /s  ${extra}`);
}

const security = new SecurityManager();
security.setKeys({ aesKey: AES_KEY, aesIV: AES_IV });
const proto = new Proto(security, { logger: silentLogger });
const payload = new TextEncoder().encode(
  JSON.stringify({ type: 1, content: "你好, this is a benchmark message of ordinary length 123456" }),
);

// SEND encode (encryption and msgKey included)
const sends: SendPacket[] = [];
for (let i = 0; i < COUNT; i++) {
  const p = new SendPacket();
  p.clientSeq = i + 1;
  p.clientMsgNo = `m${i}`;
  p.channelID = "group-1";
  p.channelType = 2;
  p.reddot = true;
  p.payload = payload;
  sends.push(p);
}
let sendBytes = 0;
const encodeSeconds = time(() => {
  for (const p of sends) {
    const r = proto.encode(p);
    if (!r.ok) throw new Error(r.error);
    sendBytes += r.value.length;
  }
});

// RECV packets as the server sends them, coalesced into messages of 50 packets
const peer = new Peer();
const messages: Uint8Array[] = [];
let batch: Uint8Array[] = [];
for (let i = 0; i < COUNT; i++) {
  const p = new RecvPacket();
  Object.assign(p, {
    fromUID: "u1",
    channelID: "group-1",
    channelType: 2,
    clientMsgNo: `c${i}`,
    messageID: String(1_000_000_000_000_000_000n + BigInt(i)),
    messageSeq: i + 1,
    timestamp: 1_700_000_000,
  });
  const encrypted = security.encryption2(payload);
  if (!encrypted.ok) throw new Error(encrypted.error);
  p.payload = new TextEncoder().encode(encrypted.value);
  const key = msgKeyOf(security, recvVerificationText(p, encrypted.value));
  if (!key.ok) throw new Error(key.error);
  p.msgKey = key.value;
  batch.push(peer.recv(p));
  if (batch.length === 50) {
    const joined = new Uint8Array(batch.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of batch) {
      joined.set(b, at);
      at += b.length;
    }
    messages.push(joined);
    batch = [];
  }
}

const decoded: RecvPacket[] = [];
const splitter = new PacketSplitter(silentLogger);
const decodeSeconds = time(() => {
  for (const message of messages) {
    for (const bytes of splitter.unpacket(message).packets) {
      const r = proto.decode(bytes);
      if (!r.ok) throw new Error(r.error);
      decoded.push(r.value as RecvPacket);
    }
  }
});
const opener = new RecvOpener();
const openSeconds = time(() => {
  for (const p of decoded) {
    const r = opener.open(security, p);
    if (!r.ok) throw new Error(r.error);
  }
});

console.log(`IM codec, ${COUNT} packets, payload ${payload.length} bytes`);
line("SEND encode (+encrypt, msgKey)", encodeSeconds, COUNT, `${(sendBytes / COUNT).toFixed(0)} B/packet`);
line("RECV split + decode", decodeSeconds, COUNT);
line("RECV msgKey check + decrypt", openSeconds, COUNT);

// Payload encryption beside Node's AES
const key = Buffer.from(AES_KEY);
const iv = Buffer.from(ivBytes(AES_IV));
const chunk = new Uint8Array(16 * 1024).map((_, i) => 0x20 + (i % 90));
const rounds = 256; // 4 MiB
const megabytes = (chunk.length * rounds) / (1024 * 1024);
let cipherText = "";
const ours = time(() => {
  for (let i = 0; i < rounds; i++) {
    const r = security.encryption2(chunk);
    if (!r.ok) throw new Error(r.error);
    cipherText = r.value;
  }
});
const node = time(() => {
  for (let i = 0; i < rounds; i++) {
    const c = createCipheriv("aes-128-cbc", key, iv);
    Buffer.concat([c.update(chunk), c.final()]).toString("base64");
  }
});
const cipherBytes = new TextEncoder().encode(cipherText);
const oursDecrypt = time(() => {
  for (let i = 0; i < rounds; i++) {
    if (!security.decryption(cipherBytes).ok) throw new Error("decrypt");
  }
});
const nodeDecrypt = time(() => {
  for (let i = 0; i < rounds; i++) {
    const d = createDecipheriv("aes-128-cbc", key, iv);
    Buffer.concat([d.update(Buffer.from(cipherText, "base64")), d.final()]);
  }
});
const mbps = (s: number) => (megabytes / s).toFixed(1).padStart(8) + " MB/s";
console.log(`\nPayload encryption, ${megabytes} MiB in 16 KiB payloads (Base64 included)`);
console.log(`encrypt: ours ${mbps(ours)}   Node ${mbps(node)}   ratio Node/ours ${(ours / node).toFixed(1)}x`);
console.log(`decrypt: ours ${mbps(oursDecrypt)}   Node ${mbps(nodeDecrypt)}   ratio Node/ours ${(oursDecrypt / nodeDecrypt).toFixed(1)}x`);
