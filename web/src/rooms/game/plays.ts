// The plays of a room's game as its channel configuration lists them, with the board's
// colours and rows, and finding a play by any of its names.

export interface LimitOption {
  currency_id?: string;
  unit_price_amount?: number;
  per_wager_max_limit?: number;
}

export interface PlayConfig {
  id?: string;
  betting_number?: string;
  display_name?: string;
  command?: string;
  is_enabled?: boolean;
  game_limit_options?: { options?: LimitOption[] };
}

export interface ChannelConfig {
  lottery_game?: { play_categories?: { plays?: PlayConfig[] }[] };
}

export type BoardRow = "top" | "center" | "bottom";

export interface Play extends PlayConfig {
  betting_number: string;
  color?: string;
  row?: BoardRow;
}

export const BACCARAT_UI: Readonly<Record<string, { color: string; row: BoardRow }>> = {
  B: { color: "#E8534A", row: "center" },
  P: { color: "#4A90D9", row: "center" },
  T: { color: "#27AE60", row: "center" },
  BP: { color: "#E8534A", row: "top" },
  PP: { color: "#4A90D9", row: "top" },
  AP: { color: "#8E44AD", row: "top" },
  L6: { color: "#F1C40F", row: "top" },
  BL6: { color: "#F39C12", row: "top" },
  SL6: { color: "#E67E22", row: "bottom" },
  LQ: { color: "#E8534A", row: "bottom" },
  D7: { color: "#E8534A", row: "bottom" },
  XB: { color: "#3498DB", row: "bottom" },
  P8: { color: "#3498DB", row: "bottom" },
  SB: { color: "#16A085", row: "bottom" },
  FB: { color: "#D35400", row: "bottom" },
};

/** The enabled plays with a code, in configuration order, with their board colour and row. */
export function resolvePlays(config: ChannelConfig | undefined): Play[] {
  const plays: Play[] = [];
  for (const category of config?.lottery_game?.play_categories ?? []) {
    for (const play of category.plays ?? []) {
      if (!play.is_enabled || !play.betting_number) continue;
      plays.push({
        ...play,
        betting_number: play.betting_number,
        ...BACCARAT_UI[play.betting_number],
      });
    }
  }
  return plays;
}

export function aliasesOf(play: PlayConfig): string[] {
  return (play.command ?? "")
    .split(",")
    .map((alias) => alias.trim())
    .filter(Boolean);
}

export function primaryCommand(play: PlayConfig): string {
  return aliasesOf(play)[0] || play.display_name || play.betting_number || "";
}

export function findPlayByCode<P extends PlayConfig>(
  plays: readonly P[],
  code: string | undefined,
): P | undefined {
  const c = (code ?? "").trim();
  if (!c) return undefined;
  return plays.find(
    (play) =>
      c === play.betting_number ||
      c === play.id ||
      (c.length >= 4 && !!play.id?.endsWith(c)) ||
      c === play.display_name ||
      aliasesOf(play).includes(c),
  );
}

/** The limit option of a play in a currency. */
export function limitOptionOf(play: PlayConfig, currency: string): LimitOption | undefined {
  return play.game_limit_options?.options?.find((o) => o.currency_id === currency);
}
