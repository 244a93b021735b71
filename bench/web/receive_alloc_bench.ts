// What one received message allocates on its way outside any open conversation: the IM client
// (split, decode, msgKey, decrypt, RECVACK), the conversation manager, the store's save (the
// command's arguments serialised as the native bridge does) and the conversation list's update,
// messages arriving one per task as at 50 a second. V8's sampling heap profiler counts every
// allocation, collected or not; printed for each stream: the bytes a message allocates and the
// functions that allocate most. Two streams, each into a client of its own:
//   person   texts of 50 people, each in their own conversation, as the chat page lists them
//   room     a live room's channel as chatsim's room stream sends it: short bets and chat lines
//            of many senders without red dots, every bet answered by the host's game message
//            (a reply quoting the bet); the conversation list leaves the room out
//   bench/web/run alloc [person|room] [--stacks]

import { sampleAllocation, topSites } from "../common/heap_sampling";
import { silentLogger } from "../../web/src/lib/log";
import type { FakeServerLink } from "../../web/src/im/connection/testing";
import { clientPort } from "../../web/src/im/page_port";
import { CacheService } from "../../web/src/services/cache/cache_service";
import { SyncManager } from "../../web/src/services/sync/sync_manager";
import { ChatVM } from "../../web/src/conversation_list/chat_vm";
import { ConversationWrap } from "../../web/src/data/conversation_wrap";
import { ok } from "../../web/src/lib/result";
import { ChannelTypeLive } from "../../web/src/im/model/channel";
import { connectedClient } from "./fake_link";

const MESSAGES = 2_000;
const CONVERSATIONS = 50;
const FIRST_ID = 2n ** 53n + 10_000n;

interface Stream {
  name: string;
  /** The rows the conversation list holds once the stream has run. */
  rows: number;
  frame(server: FakeServerLink, seq: number): Uint8Array;
}

const texts = [
  "你好, this is a benchmark message of ordinary length 123456",
  "a shorter one",
  "一条更长一些的消息, with some more words in it to make it like a real chat line",
];

const person: Stream = {
  name: "person",
  rows: CONVERSATIONS,
  frame(server, seq) {
    const peer = `u${seq % CONVERSATIONS}`;
    return server.recv(
      { type: 1, content: texts[seq % texts.length] },
      {
        fromUID: peer,
        channelID: peer,
        messageSeq: seq,
        messageID: String(FIRST_ID + BigInt(seq)),
      },
    );
  },
};

/** The host's answer to a bet, as the room's game posts it (ids as JSON numbers). */
function gameAnswer(
  seq: number,
  bet: { seq: number; from: string; text: string },
): string {
  const placed = seq % 8 === 1;
  const data = placed
    ? `{"order_id":"o${seq}","betting_number":"${seq}","betting_amount":${100 + (seq % 7) * 10}}`
    : `{"reason":"当前不在投注时间"}`;
  return (
    `{"type":101,"action":"${placed ? "order.placed" : "order.rejected"}","data":${data},` +
    `"reply":{"message_id":${FIRST_ID + BigInt(bet.seq)},"message_seq":${bet.seq},` +
    `"from_uid":"${bet.from}","from_name":"用户${bet.from}",` +
    `"payload":{"type":1,"content":"${bet.text}"}}}`
  );
}

const room: Stream = {
  name: "room",
  rows: 0,
  // in fours: a bet, the host's answer, two chat lines
  frame(server, seq) {
    const fields = (fromUID: string) => ({
      fromUID,
      channelID: "room-1",
      channelType: ChannelTypeLive,
      clientMsgNo: "",
      messageSeq: seq,
      messageID: String(FIRST_ID + BigInt(seq)),
      reddot: false,
    });
    const sender = (s: number) => `u${s % CONVERSATIONS}`;
    const bet = (s: number) => `庄 ${100 + (s % 7) * 10}`;
    switch (seq % 4) {
      case 0:
        return server.recv({ type: 1, content: bet(seq) }, fields(sender(seq)));
      case 1:
        return server.recv(
          gameAnswer(seq, {
            seq: seq - 1,
            from: sender(seq - 1),
            text: bet(seq - 1),
          }),
          fields("host-room-1"),
        );
      default:
        return server.recv(
          { type: 1, content: `第 ${seq} 条：看好庄` },
          fields(sender(seq)),
        );
    }
  },
};

async function measure(stream: Stream, stacks: boolean): Promise<void> {
  const { im, socket, server } = connectedClient({
    yieldTo: (run) => setImmediate(run),
  });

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

  async function feed(frames: Uint8Array[]): Promise<void> {
    for (const frame of frames) {
      const target = heard + 1;
      socket.deliver(frame);
      while (heard < target) await new Promise((r) => setImmediate(r));
      socket.sent.length = 0;
    }
  }

  const warm = Array.from({ length: MESSAGES }, (_, i) =>
    stream.frame(server, i + 1),
  );
  const measured = Array.from({ length: MESSAGES }, (_, i) =>
    stream.frame(server, MESSAGES + i + 1),
  );
  await feed(warm);
  commandBytes = 0;
  // WITHIN=f,g also prints what the calls below each of these functions allocate together
  const allocation = await sampleAllocation(() => feed(measured), {
    interval: 128,
    stacks,
    within: (process.env.WITHIN ?? "").split(",").filter(Boolean),
  });
  if (rows !== stream.rows) throw new Error(`the list holds ${rows} rows`);
  console.log(
    `${stream.name}: ${(allocation.total / MESSAGES / 1024).toFixed(2)} kB allocated a message ` +
      `(store commands ${(commandBytes / MESSAGES).toFixed(0)} characters a message)`,
  );
  for (const [site, bytes] of topSites(
    allocation,
    Number(process.env.TOP ?? 15),
  ))
    console.log(`  ${(bytes / MESSAGES).toFixed(0).padStart(7)} B  ${site}`);
  for (const [name, bytes] of allocation.within)
    console.log(
      `  ${(bytes / MESSAGES).toFixed(0).padStart(7)} B  within ${name}`,
    );
  list.didUnMount();
  sync.destroy();
  im.destroy();
}

const args = process.argv.slice(2);
const only = args.find((a) => !a.startsWith("--"));
console.log("receive path outside the open conversation:");
for (const stream of [person, room]) {
  if (only === undefined || only === stream.name)
    await measure(stream, args.includes("--stacks"));
}
