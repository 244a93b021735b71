// What one received message allocates on its way outside any open conversation: the IM client
// (split, decode, msgKey, decrypt, RECVACK), the conversation manager, the store's save (the
// command's arguments serialised as the native bridge does) and the conversation list's update,
// messages arriving one per task as at 50 a second. V8's sampling heap profiler counts every
// allocation, collected or not; printed: the bytes a message allocates and the functions that
// allocate most.
//   bench/web/run alloc

import { sampleAllocation, topSites } from "../common/heap_sampling";
import { silentLogger } from "../../web/src/lib/log";
import { REDAD } from "../../web/src/im/client";
import {
  fakeSockets,
  FakeServerLink,
  type FakeSocket,
} from "../../web/src/im/connection/testing";
import { clientPort } from "../../web/src/im/page_port";
import { CacheService } from "../../web/src/services/cache/cache_service";
import { SyncManager } from "../../web/src/services/sync/sync_manager";
import { ChatVM } from "../../web/src/conversation_list/chat_vm";
import { ConversationWrap } from "../../web/src/data/conversation_wrap";
import { ok } from "../../web/src/lib/result";
import { ChannelTypeLive } from "../../web/src/im/model/channel";

const MESSAGES = 2_000;
const CONVERSATIONS = 50;

const { factory, sockets } = fakeSockets();
const im = new REDAD(
  (config) => {
    config.logger = silentLogger;
    config.platform = factory;
    config.addr = "ws://bench/im";
    config.uid = "me";
  },
  { yieldTo: (run) => setImmediate(run) },
);
im.connect();
const socket = sockets[0] as FakeSocket;
socket.open();
const server = new FakeServerLink(socket);
server.connack();

let commandBytes = 0;
const store = new CacheService({
  available: () => true,
  invoke: <T>(cmd: string, args?: Record<string, unknown>) => {
    // the page's bridge posts each command as one JSON text
    commandBytes += JSON.stringify({ cmd, args }).length;
    const batch = (args as { messages?: unknown[] } | undefined)?.messages;
    return Promise.resolve(
      (batch ? batch.map(() => null) : null) as unknown as T,
    );
  },
});
const sync = new SyncManager(
  clientPort(() => im),
  store,
  silentLogger,
);
sync.init();
let heard = 0;
im.chatManager.addMessageListener(() => heard++);
// the conversation list's view model, its list read once a task as the page's render does
const port = clientPort(() => im);
port.syncConversations = () => Promise.resolve(ok([]));
const list = new ChatVM({
  im: port,
  selfUid: () => "me",
  requestChannelInfo: () => {},
  onMessageDeleted: () => () => {},
  wrap: (conversation) => new ConversationWrap(conversation),
  filterText: (text) => text,
  refreshMenus: () => {},
  clearOffset: () => Promise.resolve(),
  clearChannelMessages: () => {},
  deleteStoredMessages: () => Promise.resolve(),
});
let rows = 0;
list.listen(() => {
  rows = list.conversations.length;
});
list.didMount();
await new Promise((r) => setImmediate(r)); // its first sync answers before the messages

const texts = [
  "你好, this is a benchmark message of ordinary length 123456",
  "a shorter one",
  "一条更长一些的消息, with some more words in it to make it like a real chat line",
];
// `--room`: a live room's stream instead, as chatsim sends it (short bets and chat lines of
// many senders to one room, without red dots)
const room = process.argv.includes("--room");
function frame(seq: number): Uint8Array {
  const peer = `u${seq % CONVERSATIONS}`;
  if (room)
    return server.recv(
      {
        type: 1,
        content:
          seq % 3 === 0 ? `庄 ${100 + (seq % 7) * 10}` : `第 ${seq} 条：看好庄`,
      },
      {
        fromUID: peer,
        channelID: "room-1",
        channelType: ChannelTypeLive,
        messageSeq: seq,
        messageID: String(2n ** 53n + BigInt(seq)),
        reddot: false,
      },
    );
  return server.recv(
    { type: 1, content: texts[seq % texts.length] },
    {
      fromUID: peer,
      channelID: peer,
      messageSeq: seq,
      messageID: String(2n ** 53n + BigInt(seq)),
    },
  );
}

let seq = 1;
async function feed(count: number, frames: Uint8Array[]): Promise<void> {
  for (let i = 0; i < count; i++) {
    const target = heard + 1;
    socket.deliver(frames[i % frames.length] as Uint8Array);
    while (heard < target) await new Promise((r) => setImmediate(r));
    socket.sent.length = 0;
    seq++;
  }
}

const warm = Array.from({ length: MESSAGES }, (_, i) => frame(i + 1));
const measured = Array.from({ length: MESSAGES }, (_, i) =>
  frame(MESSAGES + i + 1),
);
await feed(MESSAGES, warm);
commandBytes = 0;
// WITHIN=f,g also prints what the calls below each of these functions allocate together
const allocation = await sampleAllocation(() => feed(MESSAGES, measured), {
  interval: 128,
  stacks: process.argv.includes("--stacks"),
  within: (process.env.WITHIN ?? "").split(",").filter(Boolean),
});
if (rows !== (room ? 0 : CONVERSATIONS))
  throw new Error(`the list holds ${rows} rows`);
console.log(
  `receive path outside the open conversation: ${(allocation.total / MESSAGES / 1024).toFixed(2)} kB allocated a message ` +
    `(store commands ${(commandBytes / MESSAGES).toFixed(0)} characters a message)`,
);
for (const [site, bytes] of topSites(allocation, Number(process.env.TOP ?? 15)))
  console.log(`  ${(bytes / MESSAGES).toFixed(0).padStart(7)} B  ${site}`);
for (const [name, bytes] of allocation.within)
  console.log(
    `  ${(bytes / MESSAGES).toFixed(0).padStart(7)} B  within ${name}`,
  );
im.destroy();
