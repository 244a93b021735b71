// The room page rendered by React into jsdom in Node while its room receives 50 chat and game
// messages a second, paced in real time as the simulated service sends them (other users' texts,
// every third a bet answered with its order; rounds of 20 s betting and 3 s stopping with their
// countdowns, order tables, result and one settlement per order). Printed: what the page's
// scripts allocate per message (V8's sampling heap profiler; jsdom's own work on the document
// counted too, so read it beside the same run of another version, not against the web view's
// figure), their processor time per message, the REST calls the stream caused, and with
// `--renders` the commits and each component's renders.
// Run: bench/rooms/run page [seconds] [--renders]

import { renders } from "./page_dom";
import { createRoot } from "../../web/node_modules/react-dom/client.js";
import { sampleAllocation, topSites } from "../common/heap_sampling";
import { MessageGame } from "../../web/src/im/model/contents/basic";
import type { Message } from "../../web/src/im/model/message";
import { roomsApi, type Room } from "../../web/src/rooms/api/rooms_api";
import { RoomPage } from "../../web/src/rooms/room/RoomPage";
import { useRoomPortForTests } from "../../web/src/rooms/room_port.page";
import {
  fakeRoomPort,
  RoomStream,
  type Order,
} from "../../web/src/rooms/testing/room_stream";
import { walletApi } from "../../web/src/wallet";

const RATE = 50;
const ROOM = "room-1";
const SELF = "u_self";
const SENDERS = Array.from({ length: 8 }, (_, i) => `u${i + 1}`);
const seconds = Number(
  process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 30,
);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// --- the page's services ---

const rest = new Map<string, number>();
const answer = <T,>(name: string, value: T) => {
  rest.set(name, (rest.get(name) ?? 0) + 1);
  return sleep(5).then(() => value);
};
const port = fakeRoomPort(
  { uid: SELF, name: "我自己" },
  {
    personTitle: (uid) => (uid.startsWith("u") ? `成员${uid}` : undefined),
    firstPage: () => answer("firstPage", []),
  },
);
useRoomPortForTests(port);
// the room's diagnostics (a line for every message) are counted, not printed
let logged = 0;
console.log = () => void (logged += 1);

const PLAYS = [
  ["B", "庄", "庄,Z"],
  ["P", "闲", "闲,X"],
  ["T", "和", "和,H"],
  ["BP", "庄对", "庄对"],
  ["PP", "闲对", "闲对"],
].map(([code, name, command], i) => ({
  id: `play-${i}`,
  betting_number: code,
  display_name: name,
  command,
  is_enabled: true,
  game_limit_options: {
    options: [
      {
        currency_id: "CNY",
        unit_price_amount: 10,
        per_wager_max_limit: 50_000,
      },
    ],
  },
}));
const issues: { issue_number: string; draw_numbers: string[] }[] = [];
const api = roomsApi as unknown as Record<string, unknown>;
api.fetchChannelConfig = () =>
  answer("config", { lottery_game: { play_categories: [{ plays: PLAYS }] } });
api.fetchRoomMembers = () =>
  answer(
    "members",
    SENDERS.map((uid) => ({
      user_id: uid,
      user_name: `成员${uid}`,
      role: 2,
      status: 1,
      room_id: ROOM,
    })),
  );
api.fetchBaccaratIssues = () => answer("issues", [...issues]);
api.fetchMemberPointBalance = () =>
  answer("points", [
    { lottery_game_id: "Bacc01", available_points: 10, total_points: 20 },
  ]);
api.fetchMemberCashbackBalance = () =>
  answer("cashbacks", [
    { lottery_game_id: "Bacc01", currency_id: "CNY", pending_amount: 1.5 },
  ]);
api.leaveRoom = () => answer("leave", undefined);
(walletApi as unknown as Record<string, unknown>).getWallets = () =>
  answer("wallets", [
    { id: "w", currency: { shortName: "CNY" }, balance: 1000 },
  ]);

// --- the stream ---

const stream = new RoomStream(ROOM, () => Math.floor(Date.now() / 1000));
const actions = new Map<string, number>();
const deliver = (m: Message) => {
  const action = m.content instanceof MessageGame ? m.content.action : "text";
  actions.set(action, (actions.get(action) ?? 0) + 1);
  port.deliver(m);
};

// The rounds: 20 s betting, 3 s stopping, a second's drawing, as the benchmark through the real
// program sets them.
let round = 0;
let orders: Order[] = [];
/** The bet each order answers, by order id. */
const bets = new Map<string, Message>();
let phase: "betting" | "stopping" | "drawing" = "drawing";
async function rounds(until: () => boolean): Promise<void> {
  while (!until()) {
    round += 1;
    orders = [];
    bets.clear();
    const issue = `Bacc01-20261216-1-${round}`;
    phase = "betting";
    deliver(stream.opening(issue));
    for (const [name, length] of [
      ["betting", 20],
      ["stopping", 3],
    ] as const) {
      if (name === "stopping") {
        phase = "stopping";
        deliver(stream.orderTable("issue.stopping", issue, orders));
      }
      for (let left = length; left > 0 && !until(); left -= 1) {
        deliver(stream.countdown(issue, name, left));
        await sleep(1000);
      }
    }
    deliver(stream.orderTable("issue.checkout", issue, orders));
    phase = "drawing";
    deliver(stream.drawing(issue));
    await sleep(1000);
    const hands = ["H2#SA#D9", "D4#C4"];
    issues.push({ issue_number: issue, draw_numbers: hands });
    deliver(stream.finished(issue, hands, orders));
    for (const o of orders)
      deliver(stream.settled(o, bets.get(o.order_id) as Message));
  }
}

// The members' texts, 0.75 × RATE a second; every third a bet, answered at once while betting.
let sent = 0;
let delivered = 0;
async function texts(count: number): Promise<void> {
  const start = performance.now();
  for (let i = 0; i < count; i += 1) {
    const due = start + (i * 1000) / (RATE * 0.75);
    const wait = due - performance.now();
    if (wait > 0) await sleep(wait);
    const uid = SENDERS[sent % SENDERS.length] as string;
    const bet = sent % 3 === 0;
    const text = bet ? `庄 ${100 + (sent % 7) * 10}` : `第 ${sent} 条：看好庄`;
    sent += 1;
    const m = stream.text(uid, text);
    deliver(m);
    delivered += 1;
    if (bet && phase === "betting") {
      const order: Order = {
        uid,
        order_id: `o${sent}`,
        betting_number: ["B"],
        betting_amount: 100 + (sent % 7) * 10,
      };
      orders.push(order);
      bets.set(order.order_id, m);
      deliver(stream.placed(order, m));
      delivered += 1;
    }
  }
}

// --- the run ---

const room: Room = {
  id: ROOM,
  name: "极速百家乐 1 号厅",
  lottery_game_id: "Bacc01",
  currency: "CNY",
  min_bet: 10,
  max_bet: 50_000,
};
const container = document.createElement("div");
document.body.appendChild(container);
const reactRoot = createRoot(container);
reactRoot.render(
  <RoomPage
    room={room}
    token={undefined}
    serverUrl={undefined}
    initialMutedUntil={undefined}
    onBack={() => {}}
  />,
);
await sleep(500);

let done = false;
const roundsRun = rounds(() => done);
// the first rounds fill the list (200) and the caches
await texts(Math.round(10 * RATE * 0.75));
renders.commits = 0;
renders.by.clear();
rest.clear();
actions.clear();
const deliveredBefore = delivered;
// how often the list was found empty (every 100 ms)
let emptySeen = 0;
let looks = 0;
const looking = setInterval(() => {
  looks += 1;
  if (!container.querySelector('[data-testid="chat-message"]')) emptySeen += 1;
}, 100);
const cpu = process.cpuUsage();
const started = performance.now();
const sampled = await sampleAllocation(
  () => texts(Math.round(seconds * RATE * 0.75)),
  {
    interval: 512,
  },
);
const elapsed = performance.now() - started;
clearInterval(looking);
const used = process.cpuUsage(cpu);
const count = delivered - deliveredBefore;
done = true;
await roundsRun;

if (process.env.PAGE_DEBUG) {
  const sc = container.querySelector(
    "[data-virtuoso-scroller]",
  ) as HTMLElement | null;
  const list = container.querySelector(
    '[data-testid="virtuoso-item-list"]',
  ) as HTMLElement | null;
  console.error(
    "debug",
    sc?.outerHTML.slice(0, 600),
    sc?.scrollTop,
    sc?.scrollHeight,
    list?.style.cssText,
    list?.children.length,
  );
}
const rows = container.querySelectorAll('[data-testid="chat-message"]').length;
const kb = (bytes: number) => (bytes / 1024).toFixed(1);
const print = (line: string) => process.stdout.write(`${line}\n`);
print(
  `room page in jsdom, ${count} messages in ${(elapsed / 1000).toFixed(0)} s (${(count / (elapsed / 1000)).toFixed(0)} a second, rounds beside them): ` +
    `allocated ${kb(sampled.total / count)} kB a message; processor ${((used.user + used.system) / count / 1000).toFixed(2)} ms a message; ${rows} rows drawn at the end, the list empty in ${emptySeen} of ${looks} looks`,
);
print(
  `  most: ${topSites(sampled, 8)
    .map(([site, bytes]) => `${site} ${(bytes / count).toFixed(0)} B`)
    .join(", ")}`,
);
print(
  `  REST calls: ${[...rest].map(([k, n]) => `${k} ${n}`).join(", ") || "none"}; console lines ${logged}; messages ${[...actions].map(([k, n]) => `${k} ${n}`).join(", ")}`,
);
if (process.argv.includes("--renders"))
  print(
    `  commits ${renders.commits}; renders: ${[...renders.by]
      .sort((a, b) => b[1] - a[1])
      .map(([k, n]) => `${k} ${n}`)
      .join(", ")}`,
  );
reactRoot.unmount();
process.exit(0);
