// Road maps recomputed for a full shoe of 80 rounds (goal under 5 ms), against the floor of
// reading the 80 issues' cards alone; and a room chat fed 50 chat and game messages a second
// (rounds of opening, bets with their orders, stopping, the result with settlements), each
// message its own task as the IM client hands it over, through what the chat panel does with
// it: the filters, the conversion with its caches, the 200-message cut and the listed view.
// Printed: the longest task (goal under 50 ms) beside the median, the heap after a collection
// before, after the first ten seconds and after the minute (goal: flat), and the caches' sizes
// after the minute and after five (bounded; the order cache cleared every round), and what a
// message allocates (sampled over ten seconds). `--real`
// paces the minute in real time instead of as fast as the tasks run.

import { sampleAllocation, topSites } from "../common/heap_sampling";
import { monitorEventLoopDelay } from "node:perf_hooks";
import { median, percentile } from "../common/stats.mjs";
import type { Message } from "../../web/src/im/model/message";
import {
  MAX_MESSAGES,
  acceptsLive,
  appendNewest,
  isListed,
} from "../../web/src/rooms/chat/chat_list";
import {
  MESSAGE_DIGESTS_KEPT,
  RoomChatCaches,
  sdkMessageToChatMsg,
  usersOf,
  type ChatMsg,
} from "../../web/src/rooms/chat/chat_message";
import { parseApiCards } from "../../web/src/rooms/roads/cards";
import { convertIssueToResult } from "../../web/src/rooms/roads/results";
import {
  beadPlate,
  bigEyeRoad,
  bigRoad,
  buildDerivedGrid,
  cockroachPig,
  smallRoad,
} from "../../web/src/rooms/roads/roads";
import {
  RoomStream,
  type Order,
} from "../../web/src/rooms/testing/room_stream";

const SUITS = "HSCD";
const RANKS = [
  "A",
  "2",
  "3",
  "4",
  "5",
  "6",
  "7",
  "8",
  "9",
  "10",
  "J",
  "Q",
  "K",
];
let seed = 7;
const random = () =>
  (seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31;
const card = () =>
  `${SUITS[Math.floor(random() * 4)]}${RANKS[Math.floor(random() * 13)]}`;
const issues = Array.from({ length: 80 }, (_, i) => ({
  issue_number: `Bacc01-20261215-1-${i + 1}`,
  draw_numbers: [`${card()}#${card()}#${card()}`, `${card()}#${card()}`],
}));

function time(run: () => void, rounds = 500): number {
  const samples: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    run();
    samples.push(performance.now() - start);
  }
  return median(samples);
}

const roads = () => {
  const results = issues
    .flatMap((issue) => convertIssueToResult(issue) ?? [])
    .map((c) => c.result);
  beadPlate(results);
  const big = bigRoad(results, { columns: 40 });
  for (const road of [bigEyeRoad, smallRoad, cockroachPig])
    buildDerivedGrid(road(big), 26);
};
const floor = () => {
  for (const issue of issues)
    for (const hand of issue.draw_numbers) parseApiCards(hand);
};

time(roads, 50);
const roadMs = time(roads);
const floorMs = time(floor);
console.log(
  `road maps, 80 rounds: ${roadMs.toFixed(3)} ms (goal < 5 ms); reading the cards alone ${floorMs.toFixed(3)} ms (${(roadMs / floorMs).toFixed(1)}×)`,
);

// --- the room chat under a stream ---

const ROOM = "room-1";
const RATE = 50;
const SELF = "u_self";
const real = process.argv.includes("--real");
const gc = (globalThis as { gc?: () => void }).gc;

const room = new RoomStream(
  ROOM,
  (seq) => 1_765_800_000 + Math.floor(seq / RATE),
);

// One second in ten of a 30-second round is game traffic; the rest are the members' texts and
// bets, each bet answered with its order.
function* stream(): Generator<Message> {
  let round = 0;
  let order = 0;
  for (;;) {
    round += 1;
    const issue = `Bacc01-20261215-1-${round}`;
    const orders: Order[] = [];
    let lastBet: Message | undefined;
    yield room.opening(issue);
    for (let i = 0; i < 30 * RATE - 3; i += 1) {
      const uid = `u${i % 40}`;
      if (i % 25 === 0) {
        yield room.countdown(issue, "betting", Math.ceil(30 - i / RATE));
      } else if (i % 3 === 0) {
        const bet = room.text(uid, `庄 ${100 + (i % 9) * 50}`);
        yield bet;
        order += 1;
        const placed: Order = {
          uid,
          order_id: `o${order}`,
          betting_number: ["B"],
          betting_amount: 100,
        };
        orders.push(placed);
        lastBet = bet;
        yield room.placed(placed, bet);
        i += 1;
      } else {
        yield room.text(uid, `第 ${round} 局看好庄 ${i}`);
      }
    }
    yield room.orderTable("issue.stopping", issue, orders);
    yield room.finished(issue, ["H2#SA#D9", "D4#C4"], orders);
    // one member's settlement: the others' are not listed
    const settledOrder = orders.at(-1);
    if (settledOrder && lastBet) yield room.settled(settledOrder, lastBet);
  }
}

const caches = new RoomChatCaches();
const lookup = {
  selfUid: () => SELF,
  personTitle: (uid: string) => `成员${uid}`,
};
let shown: ChatMsg[] = [];
let listed: ChatMsg[] = [];
let mostOrders = 0;
const named = new Set<string>();

// What the chat panel does with one live message (rendering aside).
function receive(m: Message): void {
  if (!acceptsLive(m, ROOM, SELF)) return;
  const msg = sdkMessageToChatMsg(m, lookup, caches);
  if (!msg) return;
  shown = appendNewest(shown, [msg]);
  listed = shown.filter((x) => isListed(x, SELF));
  for (const uid of usersOf(msg)) named.add(uid);
  mostOrders = Math.max(mostOrders, caches.orders.size);
}

const loop = monitorEventLoopDelay({ resolution: 1 });
// The collections asked for here are no part of the room's work: the delay monitor pauses.
const heapMb = () => {
  loop.disable();
  gc?.();
  gc?.();
  const mb = process.memoryUsage().heapUsed / 2 ** 20;
  loop.enable();
  return mb;
};
const sizes = () =>
  `list ${shown.length} (cut ${MAX_MESSAGES}), listed ${listed.length}, digests ${caches.messageDigests.size} (bound ${MESSAGE_DIGESTS_KEPT}), orders ${caches.orders.size} (most in a round ${mostOrders})`;

const source = stream();
const tasks: number[] = [];
const next = () =>
  new Promise<void>((resolve) =>
    real ? setTimeout(resolve, 1000 / RATE) : setImmediate(resolve),
  );

async function feed(seconds: number): Promise<void> {
  for (let i = 0; i < seconds * RATE; i += 1) {
    await next();
    const m = source.next().value as Message;
    const t = performance.now();
    receive(m);
    tasks.push(performance.now() - t);
  }
}

const before = heapMb();
await feed(10);
const afterTen = heapMb();
await feed(50);
loop.disable();
const afterMinute = heapMb();
const minuteSizes = sizes();
const longest = Math.max(...tasks);
const longestAt = tasks.indexOf(longest);
console.log(
  `room chat, ${RATE} messages a second for a minute${real ? " (real time)" : ""}: longest task ${longest.toFixed(2)} ms (goal < 50 ms; message ${longestAt + 1}), median ${(median(tasks) * 1000).toFixed(1)} µs, p99 ${(percentile(tasks, 99) * 1000).toFixed(1)} µs; event-loop delay max ${(loop.max / 1e6).toFixed(1)} ms`,
);
console.log(
  `  heap after a collection: ${before.toFixed(2)} MB before, ${afterTen.toFixed(2)} MB after 10 s, ${afterMinute.toFixed(2)} MB after the minute (goal: flat after the first seconds)${gc ? "" : " — run with --expose-gc for these"}`,
);
console.log(`  after the minute: ${minuteSizes}`);
// What the messages allocate, collected or not: V8's sampling heap profiler over ten seconds of
// the stream, with the functions that allocate most.
async function allocation(seconds: number): Promise<string> {
  const sampled = await sampleAllocation(() => feed(seconds), {
    interval: 256,
  });
  const top = topSites(sampled, 5)
    .map(
      ([site, bytes]) => `${site} ${(bytes / (seconds * RATE)).toFixed(0)} B`,
    )
    .join(", ");
  return `${(sampled.total / (seconds * RATE) / 1024).toFixed(2)} kB a message (most: ${top})`;
}
console.log(`  allocated: ${await allocation(10)}`);

if (!real) {
  await feed(240);
  console.log(
    `  after five minutes: ${sizes()}; heap ${heapMb().toFixed(2)} MB`,
  );
}
