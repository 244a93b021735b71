// Cards, results and the five roads, as tables of shoes.

import { describe, expect, it } from "vitest";
import { parseApiCards, parseDrawHand, parseHand } from "./cards";
import {
  convertIssueToResult,
  detectBaccaratResults,
  parseDrawResult,
  type Outcome,
  type RoundResult,
} from "./results";
import {
  beadPlate,
  bigEyeRoad,
  bigRoad,
  buildDerivedGrid,
  cockroachPig,
  smallRoad,
  type RoadEntry,
} from "./roads";
import { beadText, roadSizes } from "./road_layout";

describe("card readers", () => {
  it.each([
    ["", [], [], []],
    // the history's reader finds a card anywhere: "BLACKCARD" holds "CK"
    ["BLACKCARD", [], [], ["K"]],
    [
      "H10#SK@x#DA",
      [
        { value: "10", suit: "heart" },
        { value: "K", suit: "spade" },
        { value: "A", suit: "diamond" },
      ],
      [
        { suit: "H", rank: "10" },
        { suit: "S", rank: "K" },
        { suit: "D", rank: "A" },
      ],
      ["10", "K", "A"],
    ],
    // a rank the road maps do not know, a lower-case card, a bare suit
    ["H11#c5#S", [], [{ suit: "H", rank: "11" }], ["11", "5"]],
    ["X9#Zd7", [], [], ["7"]],
  ])("%j", (text, api, hand, draw) => {
    expect(parseApiCards(text)).toEqual(api);
    expect(parseHand(text)).toEqual(hand);
    expect(parseDrawHand(text).map((c) => c.rank)).toEqual(draw);
  });
});

const r = (outcome: Outcome, pair: RoundResult["pair"] = "none"): RoundResult => ({
  outcome,
  natural: "none",
  pair,
});
const shoe = (letters: string): RoundResult[] =>
  [...letters].map((l) => r(l === "B" ? "banker" : l === "P" ? "player" : "tie"));

describe("convertIssueToResult", () => {
  it.each([
    [["H9", "S5#C2"], { outcome: "player", natural: "player9", pair: "none" }],
    [["H3#D3", "S4#C4"], { outcome: "banker", natural: "banker8", pair: "both" }],
    [["HK#SK", "D10#C10"], { outcome: "tie", natural: "none", pair: "both" }],
    [["HK#SQ", "D10#C9"], { outcome: "banker", natural: "banker9", pair: "none" }],
    [["", "S4#C4"], { outcome: "banker", natural: "banker8", pair: "banker" }],
  ])("%j", (draw, result) => {
    expect(convertIssueToResult({ draw_numbers: draw })?.result).toEqual(result);
  });

  it.each([[["BLACKCARD", "H2"]], [["H2", "BLACKCARD"]], [["H2"]], [["", ""]], ["H2#H3"]])(
    "%j gives no road result",
    (draw) => expect(convertIssueToResult({ draw_numbers: draw })).toBeUndefined(),
  );
});

describe("detectBaccaratResults", () => {
  const tags = (player: string, banker: string) =>
    detectBaccaratResults(parseHand(banker), parseHand(player)).map((t) => t.label);
  it.each([
    ["", "", []],
    ["H2#S3", "D4#C3", ["庄"]],
    ["H2#S3#DK", "D2#C2#H3", ["庄", "庄对", "龙7"]],
    ["H3#S2#D3", "D5#C2", ["闲", "熊8"]],
    ["H2#S2", "D3#C3", ["庄", "庄对", "闲对", "小幸运6"]],
    ["H2#S2", "D3#C3#HK", ["庄", "庄对", "闲对", "大幸运6"]],
    ["HK#SQ", "D10#CJ", ["和"]],
  ])("player %s, banker %s", (player, banker, expected) => {
    expect(tags(player, banker)).toEqual(expected);
  });
});

describe("parseDrawResult", () => {
  it.each([
    [[], undefined],
    [["H9"], undefined],
    [
      ["H10#S10", "DA#C7"],
      { winner: "庄", bankerScore: 8, playerScore: 0, bankerPair: false, playerPair: true },
    ],
    [
      ["ht#sk#c9", "d1#dA"],
      { winner: "闲", bankerScore: 2, playerScore: 9, bankerPair: false, playerPair: false },
    ],
    [
      ["x:H5", "x:S5"],
      { winner: "和", bankerScore: 5, playerScore: 5, bankerPair: false, playerPair: false },
    ],
  ])("%j", (hands, expected) => expect(parseDrawResult(hands)).toEqual(expected));
});

const cells = (entries: RoadEntry[]) =>
  entries.map((e) => [e.column, e.row, e.result?.outcome[0] ?? "-", e.ties.length]);

describe("bigRoad", () => {
  it.each([
    [
      "streaks of 2, 3 and 1",
      "BBPPPB",
      [
        [0, 0, "b", 0],
        [0, 1, "b", 0],
        [1, 0, "p", 0],
        [1, 1, "p", 0],
        [1, 2, "p", 0],
        [2, 0, "b", 0],
      ],
    ],
    [
      "the dragon tail, then a new streak",
      "BBBBBBBP",
      [...[0, 1, 2, 3, 4, 5].map((row) => [0, row, "b", 0]), [1, 5, "b", 0], [1, 0, "p", 0]],
    ],
    ["a leading tie", "TB", [[0, 0, "b", 1]]],
    [
      "a tie between two bankers",
      "BTB",
      [
        [0, 0, "b", 1],
        [0, 1, "b", 0],
      ],
    ],
    ["a trailing tie", "BT", [[0, 0, "b", 1]]],
    ["only ties", "TT", [[0, 0, "-", 2]]],
    [
      "a tie between a banker and a player",
      "BTP",
      [
        [0, 0, "b", 1],
        [1, 0, "p", 0],
      ],
    ],
    ["leading and later ties add up", "TBTT", [[0, 0, "b", 3]]],
  ])("%s", (_, letters, expected) => {
    expect(cells(bigRoad(shoe(letters), { scroll: false }))).toEqual(expected);
  });

  it("a long streak under the tail turns right above it", () => {
    const road = bigRoad(shoe("BBBBBBBPPPPPP"), { scroll: false });
    expect(cells(road).slice(8)).toEqual([
      [1, 1, "p", 0],
      [1, 2, "p", 0],
      [1, 3, "p", 0],
      [1, 4, "p", 0],
      [2, 4, "p", 0],
    ]);
  });

  it("scrolls so the newest columns show", () => {
    const road = bigRoad(shoe("BPBPB"), { columns: 3 });
    expect(cells(road)).toEqual([
      [0, 0, "b", 0],
      [1, 0, "p", 0],
      [2, 0, "b", 0],
    ]);
    expect(road.map((e) => e.logicalColumn)).toEqual([2, 3, 4]);
  });
});

describe("derived roads", () => {
  it("the big eye road starts at the top of column 2", () => {
    // columns of 2 and 2: the second banker of column 1 would compare column 0
    const road = bigRoad(shoe("BBPPB"), { scroll: false });
    expect(bigEyeRoad(road)).toEqual(["red"]);
  });

  it.each([
    // columns of 1, 2, 1 and 3 entries. Big eye: the tops of columns 2 and 3 compare the
    // counts 1/2 and 2/1; column 3's rows 1 and 2 compare column 2 (row 0 only: one, neither).
    ["big eye", bigEyeRoad, "BPPBPPP", ["blue", "blue", "blue", "red"]],
    // small: the top of column 3 compares 1/1; its rows 1 and 2 compare column 1 (rows 0, 1)
    ["small", smallRoad, "BPPBPPP", ["red", "red", "blue"]],
    ["cockroach", cockroachPig, "BPPBPPPB", ["blue"]],
  ])("%s road", (_, road, letters, marks) => {
    expect(road(bigRoad(shoe(letters), { scroll: false }))).toEqual(marks);
  });

  it("grids marks in streaks and keeps the newest columns", () => {
    const grid = (marks: ("red" | "blue")[], columns: number) =>
      buildDerivedGrid(marks, columns).map((c) => [c.column, c.row, c.mark[0]]);
    expect(grid(["red", "red", "blue", "red"], 10)).toEqual([
      [0, 0, "r"],
      [0, 1, "r"],
      [1, 0, "b"],
      [2, 0, "r"],
    ]);
    expect(grid(["red", "blue", "red"], 2)).toEqual([
      [0, 0, "b"],
      [1, 0, "r"],
    ]);
  });
});

describe("beadPlate", () => {
  it("shows the last 36 results top to bottom, then left to right", () => {
    const results = Array.from({ length: 40 }, (_, i) => r(i % 2 ? "player" : "banker"));
    const plate = beadPlate(results);
    expect(plate).toHaveLength(36);
    expect(plate[0]).toEqual({ column: 0, row: 0, result: results[4] });
    expect(plate[7]).toMatchObject({ column: 1, row: 1 });
    expect(plate[35]).toEqual({ column: 5, row: 5, result: results[39] });
  });
});

describe("road map layout", () => {
  it.each([
    [undefined, { bigRoadWidth: 280, bigRoadColumns: 23, derivedColumns: 15 }],
    [602, { bigRoadWidth: 480, bigRoadColumns: 40, derivedColumns: 26 }],
    [100, { bigRoadWidth: 200, bigRoadColumns: 16, derivedColumns: 11 }],
  ])("width %s", (width, sizes) => expect(roadSizes(width)).toMatchObject(sizes));

  it("beads past 36 show the points of their own hands", () => {
    const issues = Array.from({ length: 40 }, (_, i) => ({
      draw_numbers: [`H${(i % 7) + 2}`, "SK#CK"],
    }));
    const converted = issues.flatMap((issue) => convertIssueToResult(issue) ?? []);
    const plate = beadPlate(converted.map((c) => c.result));
    const first = converted.length - 36;
    const texts = plate.map((bead, i) => beadText(bead.result, converted[first + i]?.hand, true));
    expect(texts.slice(0, 3)).toEqual(["6", "7", "8"]);
    expect(beadText(plate[0]?.result ?? r("tie"), undefined, false)).toBe("闲");
    expect(beadText(r("banker"), undefined, true)).toBe("庄");
  });
});
