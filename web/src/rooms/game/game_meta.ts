// The game vocabulary of a room: game kinds by id prefix, the room's game status, issue
// numbers, orders' statuses.

export interface GameMeta {
  prefix: string;
  label: string;
  color: string;
}

export const GAME_META: readonly GameMeta[] = [
  { prefix: "Bacc", label: "百家乐", color: "#4A90D9" },
  { prefix: "DT", label: "龙虎", color: "#E8534A" },
  { prefix: "Rou", label: "轮盘", color: "#27AE60" },
  { prefix: "Sic", label: "骰宝", color: "#9B59B6" },
];

const OTHER_GAME: GameMeta = { prefix: "", label: "游戏", color: "#6B7A8D" };

export function gameMetaOf(lotteryGameId: string | undefined): GameMeta {
  const id = lotteryGameId ?? "";
  return GAME_META.find((meta) => id.startsWith(meta.prefix)) ?? OTHER_GAME;
}

export const GameStatus = { Idle: 0, Betting: 1, Checkout: 2, Drawing: 3 } as const;

export const GAME_STATUS_LABELS: Readonly<Record<number, string>> = {
  [GameStatus.Betting]: "投注中",
  [GameStatus.Checkout]: "封盘中",
  [GameStatus.Drawing]: "开奖中",
};

export const OrderStatus = { Pending: 0, Settled: 1, Revoked: 2 } as const;
export const WinningStatus = { Pending: 0, Lost: 1, Won: 2, Refund: 3 } as const;

export interface IssueNumber {
  gameId: string;
  date: string;
  shoe: number;
  round: number;
}

const integer = (text: string): number => (/^\d+$/.test(text) ? Number.parseInt(text, 10) : 0);

/** "game-date-shoe-round", or nothing for an empty text or fewer than four parts. */
export function parseIssueNumber(text: string | undefined): IssueNumber | undefined {
  if (!text) return undefined;
  const parts = text.split("-");
  if (parts.length < 4) return undefined;
  const [gameId = "", date = "", shoe = "", round = ""] = parts;
  return { gameId, date, shoe: integer(shoe), round: integer(round) };
}

/** "3靴12局", or `fallback` when the text is not an issue number. */
export function issueText(text: string | undefined, fallback: string): string {
  const issue = parseIssueNumber(text);
  return issue ? `${issue.shoe}靴${issue.round}局` : fallback;
}

/** The round number that issues are sorted by (0 when unparsable). */
export const issueRound = (text: string | undefined): number => parseIssueNumber(text)?.round ?? 0;
