// A drawn round's result: the winner, naturals, pairs and the side results (tags) of baccarat.

import {
  BLACKCARD,
  drawHandPoints,
  handPoints,
  parseApiCards,
  parseDrawHand,
  parseHand,
  type ApiCard,
  type HandCard,
} from "./cards";

export type Outcome = "player" | "banker" | "tie";
export type NaturalResult = "none" | "player8" | "player9" | "banker8" | "banker9";
export type PairResult = "none" | "player" | "banker" | "both";

export interface RoundResult {
  outcome: Outcome;
  natural: NaturalResult;
  pair: PairResult;
}

export interface RoadHand {
  playerCards: ApiCard[];
  bankerCards: ApiCard[];
}

export const OUTCOME_COLOR: Record<Outcome, string> = {
  banker: "#E8534A",
  tie: "#27AE60",
  player: "#4A90D9",
};

export const OUTCOME_LABEL: Record<Outcome, string> = { banker: "庄", tie: "和", player: "闲" };

export function outcomeOf(bankerPoints: number, playerPoints: number): Outcome {
  if (bankerPoints > playerPoints) return "banker";
  if (playerPoints > bankerPoints) return "player";
  return "tie";
}

function isPair<T>(cards: readonly T[], key: (card: T) => string): boolean {
  return cards.length >= 2 && key(cards[0] as T) === key(cards[1] as T);
}

export interface IssueDraw {
  draw_numbers?: unknown;
}

/** The road result of an issue with its hands, or nothing when it has no drawn cards. */
export function convertIssueToResult(
  issue: IssueDraw,
): { result: RoundResult; hand: RoadHand } | undefined {
  const draw = issue.draw_numbers;
  if (!Array.isArray(draw) || draw.length < 2) return undefined;
  const [playerText, bankerText] = draw;
  if (typeof playerText !== "string" || typeof bankerText !== "string") return undefined;
  if (playerText === BLACKCARD || bankerText === BLACKCARD) return undefined;
  const playerCards = parseApiCards(playerText);
  const bankerCards = parseApiCards(bankerText);
  if (playerCards.length === 0 && bankerCards.length === 0) return undefined;
  const player = handPoints(playerCards.map((c) => c.value));
  const banker = handPoints(bankerCards.map((c) => c.value));
  const natural: NaturalResult =
    player === 9
      ? "player9"
      : player === 8
        ? "player8"
        : banker === 9
          ? "banker9"
          : banker === 8
            ? "banker8"
            : "none";
  const playerPair = isPair(playerCards, (c) => c.value);
  const bankerPair = isPair(bankerCards, (c) => c.value);
  const pair: PairResult =
    playerPair && bankerPair ? "both" : playerPair ? "player" : bankerPair ? "banker" : "none";
  return {
    result: { outcome: outcomeOf(banker, player), natural, pair },
    hand: { playerCards, bankerCards },
  };
}

export type ResultTagCode = "Z" | "X" | "H" | "ZD" | "XD" | "LQ" | "XB" | "XL" | "DL";

export interface ResultTag {
  code: ResultTagCode;
  label: string;
  color: string;
}

const TAGS: Record<ResultTagCode, Omit<ResultTag, "code">> = {
  Z: { label: "庄", color: "#E8534A" },
  X: { label: "闲", color: "#4A90D9" },
  H: { label: "和", color: "#27AE60" },
  ZD: { label: "庄对", color: "#E8534A" },
  XD: { label: "闲对", color: "#4A90D9" },
  LQ: { label: "龙7", color: "#E8534A" },
  XB: { label: "熊8", color: "#3498DB" },
  XL: { label: "小幸运6", color: "#E67E22" },
  DL: { label: "大幸运6", color: "#F39C12" },
};

export function handCardPoints(cards: readonly HandCard[]): number {
  return handPoints(cards.map((c) => c.rank));
}

/** The tags of a finished round, in table order; none for two empty hands. */
export function detectBaccaratResults(
  bankerCards: readonly HandCard[],
  playerCards: readonly HandCard[],
): ResultTag[] {
  if (bankerCards.length === 0 && playerCards.length === 0) return [];
  const banker = handCardPoints(bankerCards);
  const player = handCardPoints(playerCards);
  const outcome = outcomeOf(banker, player);
  const bankerWins = outcome === "banker";
  const codes: ResultTagCode[] = [outcome === "banker" ? "Z" : outcome === "player" ? "X" : "H"];
  if (isPair(bankerCards, (c) => c.rank)) codes.push("ZD");
  if (isPair(playerCards, (c) => c.rank)) codes.push("XD");
  if (bankerWins && banker === 7 && bankerCards.length === 3) codes.push("LQ");
  if (outcome === "player" && player === 8 && playerCards.length === 3) codes.push("XB");
  if (bankerWins && banker === 6 && bankerCards.length === 2) codes.push("XL");
  if (bankerWins && banker === 6 && bankerCards.length === 3) codes.push("DL");
  return codes.map((code) => ({ code, ...TAGS[code] }));
}

/** The tags of the two hand texts of a finished round, player first. */
export function detectFromTexts(playerText: string, bankerText: string): ResultTag[] {
  return detectBaccaratResults(parseHand(bankerText), parseHand(playerText));
}

export interface DrawResult {
  winner: "庄" | "闲" | "和";
  bankerScore: number;
  playerScore: number;
  bankerPair: boolean;
  playerPair: boolean;
}

/** The bet history's reading of an order's two hands, player first. */
export function parseDrawResult(hands: readonly string[] | undefined): DrawResult | undefined {
  if (!hands || hands.length < 2) return undefined;
  const player = parseDrawHand(hands[0] ?? "");
  const banker = parseDrawHand(hands[1] ?? "");
  const bankerScore = drawHandPoints(banker);
  const playerScore = drawHandPoints(player);
  const winner = OUTCOME_LABEL[outcomeOf(bankerScore, playerScore)] as DrawResult["winner"];
  return {
    winner,
    bankerScore,
    playerScore,
    bankerPair: isPair(banker, (c) => c.rank),
    playerPair: isPair(player, (c) => c.rank),
  };
}
