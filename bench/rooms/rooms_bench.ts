// Road maps recomputed for a full shoe of 80 rounds (goal under 5 ms), against the floor of
// reading the 80 issues' cards alone; and a room chat fed 50 messages a second for a minute
// (3,000 messages): the time per message and the list's size, which the cut keeps at 200.

import { median } from "../common/stats.mjs";
import { MAX_MESSAGES, keepNewest } from "../../web/src/rooms/chat/chat_list";
import type { ChatMsg } from "../../web/src/rooms/chat/chat_message";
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

let shown: ChatMsg[] = [];
const start = performance.now();
let longest = 0;
for (let i = 0; i < 3000; i += 1) {
  const t = performance.now();
  const msg: ChatMsg = {
    id: `m${i}`,
    uid: `u${i % 40}`,
    name: "",
    avatarColor: "",
    text: "庄 100",
    time: "",
    ts: i,
    seq: i + 1,
    isSelf: false,
  };
  shown = keepNewest([...shown, msg]);
  longest = Math.max(longest, performance.now() - t);
}
const total = performance.now() - start;
console.log(
  `room chat, 3,000 messages: ${((total / 3000) * 1000).toFixed(1)} µs each, longest ${longest.toFixed(2)} ms (goal < 50 ms); kept ${shown.length} (cut ${MAX_MESSAGES})`,
);
