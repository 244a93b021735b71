// The IM client's receive and send paths. First the link crypto of one RECV beside its floor
// (crypto-js's own AES and our MD5 called directly on the same bytes), then the whole receive
// path (split, decode, msgKey, decrypt, RECVACK, listeners) for a burst of 10,000 messages in
// process and against tools/chatsim on loopback, the longest task during the burst, sends per
// second from send() to SENDACK, and the heap after 100,000 messages.

import CryptoJS from "../../web/node_modules/crypto-js/index.js";
import { pathToFileURL } from "node:url";
import WebSocket from "../../web/node_modules/ws/index.js";
import { decodeBase64 } from "../../web/src/lib/base64";
import { silentLogger } from "../../web/src/lib/log";
import { REDAD } from "../../web/src/im/client";
import { ConnectStatus } from "../../web/src/im/connection/connect_status";
import type { FakeServerLink } from "../../web/src/im/connection/testing";
import type { WebSocketLike } from "../../web/src/im/connection/vn_websocket";
import { Channel } from "../../web/src/im/model/channel";
import { MessageText } from "../../web/src/im/model/contents/basic";
import { RecvPacket } from "../../web/src/im/proto/packets";
import { fromWordArray, toWordArray } from "../../web/src/im/security/aes";
import { md5Hex } from "../../web/src/im/security/md5";
import {
  msgKeyOf,
  RecvOpener,
  recvVerificationText,
} from "../../web/src/im/security/msg_key";
import {
  ivBytes,
  SecurityManager,
} from "../../web/src/im/security/security_manager";
import { connectedClient } from "./fake_link";

const BURST = 10_000;
/** The longest task the page may spend on a burst (it is handled in slices of a time budget). */
const GOAL_TASK_MS = 50;
const versusGoal = (ms: number) =>
  `${ms.toFixed(1)} ms (goal < ${GOAL_TASK_MS} ms) ${ms < GOAL_TASK_MS ? "ok" : "MISSED"}`;
const HEAP_MESSAGES = 100_000;
const CONTENT = {
  type: 1,
  content: "你好, this is a benchmark message of ordinary length 123456",
};
const AES_KEY = "0123456789abcdef";
const AES_IV = "bench-salt-16chr";
const now = () => performance.now();

function perSecond(count: number, ms: number): string {
  return `${Math.round((count * 1000) / ms)
    .toString()
    .padStart(7)} /s`;
}

function loop(name: string, count: number, fn: () => void): number {
  for (let i = 0; i < 500; i++) fn();
  const start = now();
  for (let i = 0; i < count; i++) fn();
  const ms = now() - start;
  console.log(
    `${name.padEnd(52)} ${((ms * 1000) / count).toFixed(1).padStart(7)} µs  ${perSecond(count, ms)}`,
  );
  return ms / count;
}

// ---- 1. link crypto of one RECV -------------------------------------------------------------

const security = new SecurityManager();
security.setKeys({ aesKey: AES_KEY, aesIV: AES_IV });
const payload = new TextEncoder().encode(JSON.stringify(CONTENT));
const encrypted = security.encryption2(payload);
if (!encrypted.ok) throw new Error(encrypted.error);
const recv = new RecvPacket();
Object.assign(recv, {
  fromUID: "u1",
  channelID: "group-1",
  channelType: 2,
  clientMsgNo: "c1",
  messageID: "1000000000000000001",
  messageSeq: 1,
  timestamp: 1_700_000_000,
  payload: new TextEncoder().encode(encrypted.value),
});
const verification = recvVerificationText(recv, encrypted.value);
const expectedKey = msgKeyOf(security, verification);
if (!expectedKey.ok) throw new Error(expectedKey.error);
recv.msgKey = expectedKey.value;

const keyWords = toWordArray(new TextEncoder().encode(AES_KEY));
const ivWords = toWordArray(ivBytes(AES_IV));
const cbc = { iv: ivWords, mode: CryptoJS.mode.CBC };
const verificationWords = toWordArray(new TextEncoder().encode(verification));
const cipherBytes = decodeBase64(encrypted.value);
if (!cipherBytes.ok) throw new Error(cipherBytes.error);
const cipherWords = toWordArray(cipherBytes.value);
const encryptedVerification = CryptoJS.AES.encrypt(
  verificationWords,
  keyWords,
  {
    ...cbc,
    padding: CryptoJS.pad.Pkcs7,
  },
).ciphertext.toString(CryptoJS.enc.Base64);
const encryptedVerificationBytes = new TextEncoder().encode(
  encryptedVerification,
);

console.log(
  `\nLink crypto of one RECV (${payload.length}-byte content, ${verification.length}-character verification text)`,
);
const COUNT = 20_000;
const floorEncrypt = loop(
  "floor: CryptoJS.AES.encrypt(verification text)",
  COUNT,
  () => {
    CryptoJS.AES.encrypt(verificationWords, keyWords, {
      ...cbc,
      padding: CryptoJS.pad.Pkcs7,
    });
  },
);
const floorMd5 = loop("floor: md5Hex(its Base64)", COUNT, () =>
  md5Hex(encryptedVerificationBytes),
);
const floorDecrypt = loop("floor: CryptoJS.AES.decrypt(payload)", COUNT, () => {
  CryptoJS.AES.decrypt(
    CryptoJS.lib.CipherParams.create({ ciphertext: cipherWords }),
    keyWords,
    {
      ...cbc,
      padding: CryptoJS.pad.NoPadding,
    },
  );
});
const floor = floorEncrypt + floorMd5 + floorDecrypt;
const opener = new RecvOpener();
const today = loop("today: openRecv (msgKey check + decrypt)", COUNT, () =>
  opener.open(security, recv),
);

// The same check with one encryptor and one decryptor kept per link key: crypto-js's AES skips
// its key expansion when reset with the key it already holds.
const keptEncryptor = CryptoJS.algo.AES.createEncryptor(keyWords, {
  ...cbc,
  padding: CryptoJS.pad.Pkcs7,
});
const keptDecryptor = CryptoJS.algo.AES.createDecryptor(keyWords, {
  ...cbc,
  padding: CryptoJS.pad.NoPadding,
});
const latin1 = new TextDecoder("latin1");
function openRecvKept(p: RecvPacket): Uint8Array | undefined {
  const payloadText = latin1.decode(p.payload);
  keptEncryptor.reset();
  const sealed = keptEncryptor.finalize(
    toWordArray(new TextEncoder().encode(recvVerificationText(p, payloadText))),
  );
  if (
    md5Hex(new TextEncoder().encode(sealed.toString(CryptoJS.enc.Base64))) !==
    p.msgKey
  )
    return undefined;
  const cipher = decodeBase64(payloadText);
  if (!cipher.ok) return undefined;
  keptDecryptor.reset();
  const padded = fromWordArray(
    keptDecryptor.finalize(toWordArray(cipher.value)),
  );
  return padded.subarray(
    0,
    padded.length - (padded[padded.length - 1] as number),
  );
}
const keptResult = openRecvKept(recv);
const todayResult = opener.open(security, recv);
if (
  !todayResult.ok ||
  !keptResult ||
  Buffer.compare(keptResult, todayResult.value) !== 0
) {
  throw new Error("the kept-cipher check disagrees with openRecv");
}
const kept = loop("with ciphers kept per key (proposed)", COUNT, () =>
  openRecvKept(recv),
);
const keptFloor = loop(
  "floor with kept ciphers (encrypt + MD5 + decrypt)",
  COUNT,
  () => {
    keptEncryptor.reset();
    keptEncryptor.finalize(verificationWords);
    md5Hex(encryptedVerificationBytes);
    keptDecryptor.reset();
    keptDecryptor.finalize(cipherWords);
  },
);
console.log(
  `floor ${perSecond(1, floor).trim()}; today ${(today / floor).toFixed(2)}x of it; ` +
    `kept ciphers ${(kept / floor).toFixed(2)}x of it (${(kept / keptFloor).toFixed(2)}x of their own floor)`,
);

// ---- 2. the whole receive path in process ---------------------------------------------------

interface Burst {
  frames: Uint8Array;
  count: number;
}

/** A client on an in-memory socket, connected, with a counting listener. */
function inProcessClient() {
  let longest = 0;
  const { im, socket, server } = connectedClient({
    yieldTo: (run) =>
      setImmediate(() => {
        const start = now();
        run();
        longest = Math.max(longest, now() - start);
      }),
  });
  let heard = 0;
  im.chatManager.addMessageListener(() => heard++);
  return {
    im,
    socket,
    server,
    heard: () => heard,
    longest: () => longest,
    /** Delivers the bytes as one WebSocket message; the synchronous part counts as a task. */
    deliver(bytes: Uint8Array) {
      const start = now();
      socket.deliver(bytes);
      longest = Math.max(longest, now() - start);
    },
    resetLongest() {
      longest = 0;
    },
  };
}

function burstOf(server: FakeServerLink, count: number, firstSeq = 1): Burst {
  const frames: Uint8Array[] = [];
  for (let i = 0; i < count; i++) {
    frames.push(
      server.recv(CONTENT, {
        fromUID: `u${i % 50}`,
        channelID: `u${i % 50}`,
        messageSeq: firstSeq + i,
        messageID: String(2n ** 53n + BigInt(firstSeq + i)),
      }),
    );
  }
  const joined = new Uint8Array(frames.reduce((n, f) => n + f.length, 0));
  let at = 0;
  for (const f of frames) {
    joined.set(f, at);
    at += f.length;
  }
  return { frames: joined, count };
}

async function untilHeard(target: () => boolean): Promise<void> {
  while (!target()) await new Promise((r) => setImmediate(r));
}

console.log(
  `\nWhole receive path in process, a burst of ${BURST} messages in one WebSocket message`,
);
{
  const c = inProcessClient();
  const burst = burstOf(c.server, BURST);
  // one burst first, so that the measured one runs on warm code as the page's would
  c.deliver(burst.frames);
  await untilHeard(() => c.heard() >= BURST);
  const acks = c.server.ofType(6).length;
  if (acks !== BURST) throw new Error(`RECVACKs: ${acks}`);
  c.socket.sent.length = 0;
  c.resetLongest();
  const target = c.heard() + BURST;
  const start = now();
  c.deliver(burst.frames);
  await untilHeard(() => c.heard() >= target);
  const ms = now() - start;
  const perMessage = ms / BURST;
  console.log(
    `receive path ${perSecond(BURST, ms)}  ${(perMessage * 1000).toFixed(1)} µs/message  ` +
      `${(perMessage / floor).toFixed(2)}x of the crypto floor  longest task ${versusGoal(c.longest())}`,
  );
  console.log(
    `the whole path takes ${(perMessage / today).toFixed(2)}x of openRecv alone (the link crypto ` +
      `is nearly all of it); with ciphers kept per key openRecv takes ${(kept / today).toFixed(2)}x of today's`,
  );

  // heap after 100k messages: the burst's frames replayed (no duplicate filter in the client)
  const gc = (globalThis as { gc?: () => void }).gc;
  gc?.();
  const before = process.memoryUsage().heapUsed;
  for (let round = 0; round < HEAP_MESSAGES / BURST; round++) {
    const target = c.heard() + BURST;
    c.deliver(burst.frames);
    await untilHeard(() => c.heard() >= target);
    c.socket.sent.length = 0;
  }
  gc?.();
  const after = process.memoryUsage().heapUsed;
  console.log(
    `heap after ${HEAP_MESSAGES} more messages: ${((after - before) / 1024 / 1024).toFixed(2)} MiB ` +
      `more than before${gc ? "" : " (run with --expose-gc for a settled figure)"}`,
  );
  c.im.destroy();
}

// ---- 3. against tools/chatsim -----------------------------------------------------------------

interface Chatsim {
  wsAddr: string;
  control(
    method: string,
    path: string,
    body?: unknown,
  ): Promise<Record<string, unknown>>;
  stop(): Promise<unknown>;
}

// the bundle runs from a temporary folder: `run` passes the repository's root
const root = process.argv[2] ?? process.cwd();
const chatsimModule = pathToFileURL(`${root}/tools/chatsim/testing.mjs`).href;
const { startChatsim } = (await import(chatsimModule)) as {
  startChatsim(o?: object): Promise<Chatsim>;
};
const sim = await startChatsim();
try {
  let longest = 0;
  let firstArrival = 0;
  const timed = (run: () => void) => {
    const start = now();
    run();
    longest = Math.max(longest, now() - start);
  };
  const im = new REDAD(
    (config) => {
      config.logger = silentLogger;
      config.addr = sim.wsAddr;
      config.uid = "u_alice";
      config.token = "token-alice";
      config.platform = (addr) => {
        const ws = new WebSocket(addr);
        // the page's socket, timing every message handler as one task
        return {
          get binaryType() {
            return ws.binaryType;
          },
          set binaryType(v: string) {
            ws.binaryType = v as "arraybuffer";
          },
          get readyState() {
            return ws.readyState;
          },
          set onopen(f: ((e: unknown) => void) | null) {
            ws.onopen = f;
          },
          set onclose(f: ((e: unknown) => void) | null) {
            ws.onclose = f;
          },
          set onerror(f: ((e: unknown) => void) | null) {
            ws.onerror = f;
          },
          set onmessage(f: ((e: { data: unknown }) => void) | null) {
            ws.onmessage = f
              ? (e) => {
                  if (firstArrival === 0) firstArrival = now();
                  timed(() => f(e));
                }
              : null;
          },
          send: (data: Uint8Array) => ws.send(data),
          close: () => ws.close(),
        } as unknown as WebSocketLike;
      };
    },
    { yieldTo: (run) => setImmediate(() => timed(run)) },
  );
  let heard = 0;
  im.chatManager.addMessageListener(() => heard++);
  const acked = new Set<number>();
  im.chatManager.addMessageStatusListener((ack) => acked.add(ack.clientSeq));
  await new Promise<void>((resolve) => {
    im.connectManager.addConnectStatusListener(
      (s) => s === ConnectStatus.Connected && resolve(),
    );
    im.connect();
  });

  console.log(`\nAgainst tools/chatsim on loopback`);
  firstArrival = 0;
  longest = 0;
  await sim.control("POST", "faults/coalesce", { count: BURST, ms: 600_000 });
  const inject = async (from: number, to: number) => {
    for (let i = from; i < to; i++) {
      await sim.control("POST", "messages", {
        from_uid: "u_bob",
        channel_id: "u_alice",
        channel_type: 1,
        text: `b${i}`,
      });
    }
  };
  const injectors: Promise<void>[] = [];
  for (let w = 0; w < 20; w++)
    injectors.push(inject((w * BURST) / 20, ((w + 1) * BURST) / 20));
  await Promise.all(injectors);
  await untilHeard(() => heard >= BURST);
  const ms = now() - firstArrival;
  await sim.control("DELETE", "faults");
  await new Promise((r) => setTimeout(r, 200));
  const recvackCount = async () =>
    ((await sim.control("GET", "recvacks?uid=u_alice")).recvacks as unknown[])
      .length;
  const recvacks = await recvackCount();
  console.log(
    `burst of ${BURST} (one WebSocket message): ${perSecond(BURST, ms)}  ${((ms / BURST) * 1000).toFixed(1)} µs/message  ` +
      `${(ms / BURST / floor).toFixed(2)}x of the crypto floor  longest task ${versusGoal(longest)}  RECVACKs at the server ${recvacks}`,
  );

  // The same burst as one WebSocket message per RECV: the socket's events of one read from
  // the network run back to back in one task, so the event loop's longest block is measured
  // (a 1 ms ticker's worst lateness) besides the longest handler.
  {
    longest = 0;
    let lastTick = now();
    let worstLate = 0;
    const ticker = setInterval(() => {
      const at = now();
      worstLate = Math.max(worstLate, at - lastTick - 1);
      lastTick = at;
    }, 1);
    const target = heard + BURST;
    const start = now();
    await sim.control("POST", "flood", {
      from_uid: "u_bob",
      channel_id: "u_alice",
      channel_type: 1,
      count: BURST,
      text: "flood",
    });
    await untilHeard(() => heard >= target);
    const took = now() - start;
    clearInterval(ticker);
    await new Promise((r) => setTimeout(r, 200));
    console.log(
      `burst of ${BURST} (a WebSocket message each): ${perSecond(BURST, took)}  longest task ${longest.toFixed(1)} ms  ` +
        `longest event-loop block ${versusGoal(worstLate)}  RECVACKs at the server ${(await recvackCount()) - recvacks}`,
    );
  }

  const sendRun = async (count: number, label: string, frequency?: number) => {
    if (frequency !== undefined) im.config.sendFrequency = frequency;
    acked.clear();
    const first = im.chatManager.clientSeq + 1;
    const start = now();
    for (let i = 0; i < count; i++)
      void im.chatManager.send(
        new MessageText(`s${i}`),
        new Channel("u_bob", 1),
      );
    await untilHeard(() => {
      for (let s = first; s < first + count; s++)
        if (!acked.has(s)) return false;
      return true;
    });
    const took = now() - start;
    console.log(
      `sends ${label.padEnd(38)} ${perSecond(count, took)}  (${count} sends, ${took.toFixed(0)} ms)`,
    );
  };
  await sendRun(150, "send() to SENDACK, 100 ms timer of 5");
  im.chatManager.stop();
  // a new timer starts with the next send
  await sendRun(5000, "send() to SENDACK, 1 ms timer of 5", 1);
  im.destroy();
} finally {
  await sim.stop();
}
