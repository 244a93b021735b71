// Game kinds, issue numbers, plays, the bet text and its keyboard, the round's stakes and the
// countdown.

import { describe, expect, it } from "vitest";
import { gameMetaOf, issueText, parseIssueNumber } from "./game_meta";
import { betKeys, composeBetInput, parseBetInput } from "./bet_input";
import { findPlayByCode, primaryCommand, resolvePlays, type PlayConfig } from "./plays";
import { canonicalActions } from "../../im/game/game_actions";
import {
  COUNTDOWN_ACTIONS,
  countdownOnMessage,
  countdownText,
  countdownTick,
  emptyStakes,
  noCountdown,
  roundTotal,
  stakeCanceled,
  stakePlaced,
} from "./round_stakes";

describe("gameMetaOf", () => {
  it.each([
    ["Bacc01", "百家乐"],
    ["DT7", "龙虎"],
    ["Rou", "轮盘"],
    ["SicBo", "骰宝"],
    ["bacc", "游戏"],
    [undefined, "游戏"],
  ])("%s → %s", (id, label) => expect(gameMetaOf(id).label).toBe(label));
});

describe("issue numbers", () => {
  it.each([
    ["Bacc01-20261215-3-12", { gameId: "Bacc01", date: "20261215", shoe: 3, round: 12 }, "3靴12局"],
    [
      "Bacc01-20261215-x-7-extra",
      { gameId: "Bacc01", date: "20261215", shoe: 0, round: 7 },
      "0靴7局",
    ],
    ["Bacc01-20261215-3", undefined, "—"],
    ["", undefined, "—"],
  ])("%j", (text, parsed, shown) => {
    expect(parseIssueNumber(text)).toEqual(parsed);
    expect(issueText(text, "—")).toBe(shown);
  });
});

const plays: PlayConfig[] = [
  {
    id: "play-0001",
    betting_number: "B",
    display_name: "庄",
    command: "庄, Z ,",
    is_enabled: true,
  },
  { id: "play-0002", betting_number: "BP", display_name: "庄对", command: "ZD", is_enabled: true },
  { id: "play-0003", betting_number: "P", display_name: "闲", command: "", is_enabled: true },
  { id: "play-0004", betting_number: "T", display_name: "和", is_enabled: false },
  { id: "play-0005", display_name: "无号", is_enabled: true },
  { id: "play-0006", betting_number: "ZZ", display_name: "新玩法", is_enabled: true },
];

describe("plays", () => {
  it("resolves the enabled plays with a code, with the board's colour and row", () => {
    const resolved = resolvePlays({
      lottery_game: { play_categories: [{ plays: plays.slice(0, 3) }, { plays: plays.slice(3) }] },
    });
    expect(resolved.map((p) => [p.betting_number, p.color, p.row])).toEqual([
      ["B", "#E8534A", "center"],
      ["BP", "#E8534A", "top"],
      ["P", "#4A90D9", "center"],
      ["ZZ", undefined, undefined],
    ]);
  });

  it.each([
    ["B", "play-0001"],
    [" play-0002 ", "play-0002"],
    ["0003", "play-0003"],
    ["003", undefined],
    ["闲", "play-0003"],
    ["Z", "play-0001"],
    ["", undefined],
  ])("findPlayByCode %j", (code, id) => expect(findPlayByCode(plays, code)?.id).toBe(id));

  it.each([
    [plays[0], "庄"],
    [plays[2], "闲"],
    [{ betting_number: "X" }, "X"],
  ])("primaryCommand %#", (play, command) => expect(primaryCommand(play ?? {})).toBe(command));
});

describe("bet text", () => {
  it.each([
    ["庄对100", { play: "庄对", amount: "100" }],
    ["庄 100", { play: "庄", amount: "100" }],
    ["  庄   梭哈 ", { play: "庄", amount: "梭哈" }],
    ["庄梭哈", { play: "庄", amount: "梭哈" }],
    ["庄SH", { play: "庄", amount: "SH" }],
    ["庄a", { play: "", amount: "庄a" }],
    ["ZD", { play: "ZD", amount: "" }],
    ["Z 5", { play: "Z", amount: "5" }],
    ["查", { play: "", amount: "查" }],
    ["", { play: "", amount: "" }],
  ])("parses %j", (text, parsed) => expect(parseBetInput(plays, text)).toEqual(parsed));

  it.each([
    ["", "", ""],
    ["庄", "100", "庄 100"],
    ["庄", "", "庄 "],
    ["", "100", "100"],
  ])("composes %j + %j", (play, amount, text) => expect(composeBetInput(play, amount)).toBe(text));

  it.each([
    [
      "a play key keeps the amount",
      (t: string) => betKeys.play(plays, t, "闲"),
      "庄 100",
      "闲 100",
    ],
    ["a digit appends", (t: string) => betKeys.digit(plays, t, "5"), "庄 10", "庄 105"],
    ["a digit starts an amount", (t: string) => betKeys.digit(plays, t, "5"), "庄 ", "庄 5"],
    [
      "no digit after a modifier",
      (t: string) => betKeys.digit(plays, t, "5"),
      "庄 梭哈",
      "庄 梭哈",
    ],
    ["梭哈 replaces the amount", (t: string) => betKeys.allIn(plays, t), "庄 100", "庄 梭哈"],
    ["梭哈 again clears it", (t: string) => betKeys.allIn(plays, t), "庄 梭哈", "庄 "],
  ])("%s", (_, press, before, after) => expect(press(before)).toBe(after));
});

describe("round stakes", () => {
  const resolved = resolvePlays({ lottery_game: { play_categories: [{ plays }] } });
  const shown = (s: ReturnType<typeof emptyStakes>) =>
    Object.fromEntries([...s.amounts].map(([code, amount]) => [code, amount.toFixed()]));
  const place = (s: ReturnType<typeof emptyStakes>, id: string, code: unknown, amount: unknown) =>
    stakePlaced(s, resolved, { order_id: id, betting_number: code, betting_amount: amount });

  it("a second order on a play replaces the first; cancelling the older changes nothing", () => {
    let s = place(emptyStakes(), "o1", "庄", 100);
    s = place(s, "o2", ["B"], "300");
    s = place(s, "o3", "P", 50);
    expect(shown(s)).toEqual({ B: "300", P: "50" });
    expect(roundTotal(s).toFixed()).toBe("350");
    expect(stakeCanceled(s, "o1")).toBe(s);
    s = stakeCanceled(s, "o2");
    expect(shown(s)).toEqual({ B: "0", P: "50" });
    expect(stakeCanceled(s, "o2")).toBe(s);
  });

  it("sums the round's stakes exactly", () => {
    // doubles: 10.1 + 20.2 is 30.299999999999997
    const s = place(place(emptyStakes(), "o1", "B", 10.1), "o2", "P", "20.2");
    expect(roundTotal(s).toFixed()).toBe("30.3");
  });

  it("an unknown code is kept as it came, an amount that is no number counts 0", () => {
    expect(shown(place(emptyStakes(), "o1", "QQ", "x"))).toEqual({ QQ: "0" });
  });

  it("keeps every digit of an amount sent as text", () => {
    const s = place(place(emptyStakes(), "o1", "B", "12345678901234567.89"), "o2", "P", "0.11");
    expect(shown(s)).toEqual({ B: "12345678901234567.89", P: "0.11" });
    expect(roundTotal(s).toFixed()).toBe("12345678901234568");
  });
});

describe("countdown", () => {
  const step = (s: ReturnType<typeof noCountdown>, action: string, data = {}) =>
    countdownOnMessage(s, action, data);

  it("keeps the first total of a phase and starts a full ring on a new phase", () => {
    let s = step(noCountdown(), "issue.countdown", { phase: "betting", remaining_seconds: 30 });
    s = step(s, "issue.countdown", { phase: "betting", remaining_seconds: 20 });
    expect(s.shown).toEqual({ phase: "betting", remaining: 20, total: 30 });
    s = countdownTick(countdownTick(s));
    expect(s.shown).toEqual({ phase: "betting", remaining: 18, total: 30 });
    s = step(s, "issue.countdown", { phase: "stopping", remaining_seconds: 5 });
    expect(s.shown).toEqual({ phase: "stopping", remaining: 5, total: 5 });
    s = step(s, "issue.drawing");
    expect(s.shown).toEqual({ phase: "drawing" });
    expect(countdownTick(s)).toBe(s);
    s = step(s, "issue.terminated");
    expect(s.shown).toEqual({ phase: "terminated", reason: "maintenance" });
  });

  it("an opening clears the base but keeps what is shown", () => {
    let s = step(noCountdown(), "issue.countdown", { phase: "betting", remaining_seconds: 1 });
    s = countdownTick(countdownTick(s));
    expect(s.shown).toMatchObject({ remaining: 0 });
    s = step(s, "issue.opening");
    expect(s.shown).toMatchObject({ remaining: 0 });
    s = step(s, "issue.countdown", { phase: "betting", remaining_seconds: 40 });
    expect(s.shown).toEqual({ phase: "betting", remaining: 40, total: 40 });
  });

  it("only the countdown's own actions change it (the room takes no others to it)", () => {
    const s = step(noCountdown(), "issue.countdown", { phase: "betting", remaining_seconds: 9 });
    for (const action of canonicalActions.keys())
      expect(step(s, action, { phase: "stopping", remaining_seconds: 3 }) !== s).toBe(
        COUNTDOWN_ACTIONS.has(action),
      );
  });

  it.each([
    [59, "59"],
    [60, "1:00"],
    [305, "5:05"],
  ])("%i s reads %s", (seconds, text) => expect(countdownText(seconds)).toBe(text));
});
