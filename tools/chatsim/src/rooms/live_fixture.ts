// The live rooms a fresh simulator starts with: two categories, three baccarat rooms and the
// plays of baccarat with their limits in CNY.

export interface LiveRoom {
  id: string;
  name: string;
  cover_url: string;
  lottery_game_id: string;
  category_id: string;
  live_status: number;
  game_status: number;
  tags: number;
  currency: string;
  min_bet: number;
  max_bet: number;
  commission_rate: number;
}

export interface LivePlay {
  id: string;
  betting_number: string;
  display_name: string;
  command: string;
  is_enabled: boolean;
  odds: number;
  game_limit_options: {
    options: { currency_id: string; unit_price_amount: number; per_wager_max_limit: number }[];
  };
}

export const LIVE_CATEGORIES = [
  { id: "cat-bacc", name: "百家乐" },
  { id: "cat-vip", name: "贵宾厅" },
];

const room = (id: string, name: string, category: string, extra: Partial<LiveRoom>): LiveRoom => ({
  id,
  name,
  cover_url: "",
  lottery_game_id: "Bacc01",
  category_id: category,
  live_status: 1,
  game_status: 1,
  tags: 0,
  currency: "CNY",
  min_bet: 10,
  max_bet: 50_000,
  commission_rate: 0.05,
  ...extra,
});

export const LIVE_ROOMS: LiveRoom[] = [
  room("room-1", "极速百家乐 1 号厅", "cat-bacc", { tags: 5 }),
  room("room-2", "经典百家乐", "cat-bacc", { tags: 2, live_status: 0, game_status: 0 }),
  room("room-3", "贵宾百家乐", "cat-vip", {
    tags: 8,
    min_bet: 1500,
    max_bet: 2_000_000,
    commission_rate: 0,
  }),
];

const play = (
  n: number,
  code: string,
  name: string,
  command: string,
  odds: number,
  max = 50_000,
): LivePlay => ({
  id: `play-bacc-${String(n).padStart(4, "0")}`,
  betting_number: code,
  display_name: name,
  command,
  is_enabled: true,
  odds,
  game_limit_options: {
    options: [{ currency_id: "CNY", unit_price_amount: 10, per_wager_max_limit: max }],
  },
});

export const BACCARAT_PLAYS: LivePlay[] = [
  play(1, "B", "庄", "庄,Z", 0.95),
  play(2, "P", "闲", "闲,X", 1),
  play(3, "T", "和", "和,H", 8, 10_000),
  play(4, "BP", "庄对", "庄对,ZD", 11, 5000),
  play(5, "PP", "闲对", "闲对,XD", 11, 5000),
  play(6, "LQ", "龙7", "龙7,LQ", 40, 2000),
  play(7, "XB", "熊8", "熊8,XB", 25, 2000),
];
