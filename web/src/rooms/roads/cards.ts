// Drawn hands as the service writes them: cards joined by "#", each a suit letter and a rank,
// optionally followed by "@" and text that is ignored; "BLACKCARD" marks the end of the shoe.
// Three readers, one per use: the road maps keep only well-formed cards, the chat bubble keeps
// any rank text, the bet history finds a card anywhere in its text.

export const BLACKCARD = "BLACKCARD";

export type SuitName = "heart" | "spade" | "club" | "diamond";

const SUITS: Record<string, SuitName> = { H: "heart", S: "spade", C: "club", D: "diamond" };
const RANKS = new Set(["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"]);

/** A card of the road maps. */
export interface ApiCard {
  value: string;
  suit: SuitName;
}

/** A card of the chat bubble: the suit letter and the rank text as it came. */
export interface HandCard {
  suit: string;
  rank: string;
}

/** A card of the bet history: the rank run in upper case and its points. */
export interface DrawCard {
  rank: string;
  points: number;
}

function cardTexts(hand: string): string[] {
  if (!hand || hand === BLACKCARD) return [];
  return hand.split("#").map((card) => card.split("@")[0] ?? "");
}

/** Points of a rank: "A" 1, "2" to "9" their number, tens and faces 0. */
export function rankPoints(rank: string): number {
  if (rank === "A") return 1;
  const n = Number(rank);
  return Number.isInteger(n) && n >= 2 && n <= 9 ? n : 0;
}

export function handPoints(ranks: readonly string[], points = rankPoints): number {
  return ranks.reduce((sum, rank) => sum + points(rank), 0) % 10;
}

export function parseApiCards(hand: string): ApiCard[] {
  const cards: ApiCard[] = [];
  for (const text of cardTexts(hand)) {
    const suit = SUITS[text[0] ?? ""];
    const value = text.slice(1);
    if (text.length >= 2 && suit && RANKS.has(value)) cards.push({ value, suit });
  }
  return cards;
}

export function parseHand(hand: string): HandCard[] {
  const cards: HandCard[] = [];
  for (const text of cardTexts(hand)) {
    const suit = text[0] ?? "";
    if (text.length >= 2 && suit in SUITS) cards.push({ suit, rank: text.slice(1) });
  }
  return cards;
}

const DRAW_CARD = /[DHCS]([A1-9TJQK0]+)/i;

function drawRankPoints(rank: string): number {
  if (rank === "A" || rank === "1") return 1;
  if (["T", "J", "Q", "K", "0", "10"].includes(rank)) return 0;
  const n = Number.parseInt(rank, 10);
  return Number.isNaN(n) ? 0 : n;
}

/** The bet history's reader: the first suit letter followed by a rank run in each card text. */
export function parseDrawHand(hand: string): DrawCard[] {
  if (!hand) return [];
  const cards: DrawCard[] = [];
  for (const text of hand.split("#")) {
    const match = DRAW_CARD.exec(text);
    if (!match) continue;
    const rank = (match[1] ?? "").toUpperCase();
    cards.push({ rank, points: drawRankPoints(rank) });
  }
  return cards;
}

export function drawHandPoints(cards: readonly DrawCard[]): number {
  return cards.reduce((sum, card) => sum + card.points, 0) % 10;
}
