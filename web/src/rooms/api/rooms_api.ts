// The live rooms' REST calls under /live/. Answers come in the rooms' envelope
// {code, data, message}; requests go out through the authenticated fetch (the native proxy in
// the program). Every value placed in a path is percent-encoded.

import {
  APIClient,
  apiPath,
  authFetch,
  queryString,
  type AuthFetchInit,
  type AuthResponse,
} from "../../api";
import { isRecord } from "../../lib/json";
import { issueRound } from "../game/game_meta";
import type { ChannelConfig } from "../game/plays";

export const LiveStatus = { Off: 0, Live: 1 } as const;
export const RoomTag = { Hot: 1, New: 2, Recommended: 4, Popular: 8 } as const;
export const MemberRole = { Host: 0, Owner: 1, Viewer: 2, Moderator: 3 } as const;
export const MemberStatus = { Disabled: 0, Enabled: 1 } as const;

export interface Room {
  id: string;
  name: string;
  cover_url?: string;
  lottery_game_id?: string;
  category_id?: string;
  live_status?: number;
  game_status?: number;
  tags?: number;
  currency?: string;
  min_bet?: number;
  max_bet?: number;
  commission_rate?: number;
}

export interface RoomCategory {
  id: string;
  name: string;
}

export interface RoomMember {
  user_id: string;
  user_name?: string;
  user_avatar?: string;
  role: number;
  status: number;
  room_id?: string;
  subject?: string;
  joined_at?: string;
  last_active_at?: string;
  created_at?: string;
  updated_at?: string;
}

export interface RoomToken {
  token: string;
  livekit_url: string;
}

export interface EnterResult {
  muted_until?: string;
}

export interface BaccaratIssue {
  issue_number?: string;
  draw_numbers?: unknown;
  [key: string]: unknown;
}

export interface OrderRecord {
  order_id?: string;
  issue_number?: string;
  order_time?: string;
  created_at?: string;
  status?: number;
  winning_status?: number;
  betting_number?: string[];
  betting_play_id?: string;
  betting_type?: string;
  /** Amounts come as numbers or as decimal text. */
  betting_amount?: number | string;
  profit?: number | string;
  drawing_numbers?: string[];
}

export interface PointBalance {
  lottery_game_id?: string;
  lottery_game_name?: string;
  available_points?: number;
  total_points?: number;
  carry_betting?: number;
}

export interface CashbackBalance {
  lottery_game_id?: string;
  lottery_game_name?: string;
  currency_id?: string;
  /** Amounts come as numbers or as decimal text. */
  pending_amount?: number | string;
  total_amount?: number | string;
  pending_turnover?: number | string;
}

/** The host of a room is the member "host-{room id}". */
export const hostIdOf = (roomId: string) => `host-${roomId}`;
export const HOST_NAME = "主持人";

export class RoomEnterBannedError extends Error {
  override readonly name = "RoomEnterBannedError";
  readonly banned = true;
}

export type RoomsTransport = (path: string, init: AuthFetchInit) => Promise<AuthResponse>;

function envelopeFailure(code: unknown, message: unknown): Error {
  return new Error(
    typeof message === "string" && message ? message : `API error code: ${String(code)}`,
  );
}

/** The `data` of a successful answer; a status or a `code` that is not success fails. */
export async function unwrapResponse(
  response: AuthResponse,
  url: string,
  log: (...args: unknown[]) => void = console.error,
): Promise<unknown> {
  if (!response.ok) throw new Error(`API failed: ${response.status}`);
  const body = await response.json();
  if (isRecord(body) && body.code !== 0) {
    log("[unwrapResponse] 非正常响应:", url, body);
    throw envelopeFailure(body.code, body.message);
  }
  return isRecord(body) ? body.data : undefined;
}

const listOf = <T>(data: unknown): T[] =>
  Array.isArray(data)
    ? (data as T[])
    : isRecord(data) && Array.isArray(data.list)
      ? (data.list as T[])
      : [];

export interface RoomsQuery {
  status?: number;
  lottery_game_id?: string;
  category_id?: string;
  tags?: number;
  keyword?: string;
  page?: number;
  page_size?: number;
}

export interface OrdersQuery {
  room_id?: string;
  issue_number?: string;
  status?: number;
  winning_status?: number;
  start_date?: string;
  end_date?: string;
  page?: number;
  page_size?: number;
}

/** Only the given parameters, in the listed order. */
function query(keys: readonly string[], params: object): string {
  const values = params as Record<string, unknown>;
  const text = queryString(Object.fromEntries(keys.map((k) => [k, values[k]])));
  return text ? `?${text}` : "";
}

const ROOMS_QUERY = [
  "status",
  "lottery_game_id",
  "category_id",
  "tags",
  "keyword",
  "page",
  "page_size",
];
const ORDERS_QUERY = [
  "room_id",
  "issue_number",
  "status",
  "winning_status",
  "start_date",
  "end_date",
  "page",
  "page_size",
];

export function createRoomsApi(transport: RoomsTransport = (path, init) => authFetch(path, init)) {
  const call = async (path: string, method: "GET" | "POST" = "GET") =>
    unwrapResponse(await transport(path, { method }), path);
  return {
    fetchLotteryTypes: async (): Promise<{ list: RoomCategory[] }> => ({
      list: listOf<RoomCategory>(await call("/live/room-categories")),
    }),
    fetchLiveRooms: async (params: RoomsQuery = {}) =>
      (await call(`/live/rooms${query(ROOMS_QUERY, params)}`)) as { list?: Room[] } | undefined,
    async joinRoom(roomId: string): Promise<EnterResult> {
      const response = await transport(apiPath`/live/rooms/${roomId}/enter`, { method: "POST" });
      const parsed = response.parsed();
      const body = parsed.ok && isRecord(parsed.value) ? parsed.value : undefined;
      if (response.status === 403) {
        const message = typeof body?.message === "string" && body.message ? body.message : "";
        throw new RoomEnterBannedError(message || "你已被该房间拉黑，无法进入");
      }
      if (!response.ok) throw new Error(`API failed: ${response.status}`);
      if (!parsed.ok) throw new SyntaxError(parsed.error);
      if (body && body.code !== 0) throw envelopeFailure(body.code, body.message);
      return isRecord(body?.data) ? (body.data as EnterResult) : {};
    },
    leaveRoom: async (roomId: string): Promise<void> => {
      await call(apiPath`/live/rooms/${roomId}/leave`, "POST");
    },
    fetchRoomToken: async (roomId: string, userId: string, userName: string, isHost: boolean) =>
      (await call(
        apiPath`/live/rooms/${roomId}/token` +
          query(["user_id", "user_name", "is_host"], {
            user_id: userId,
            user_name: userName,
            is_host: isHost ? "true" : "false",
          }),
      )) as RoomToken,
    fetchRoomMembers: async (roomId: string): Promise<RoomMember[]> =>
      listOf<RoomMember>(await call(apiPath`/live/rooms/${roomId}/members`)),
    fetchBaccaratIssues: async (roomId: string): Promise<BaccaratIssue[]> =>
      listOf<BaccaratIssue>(await call(apiPath`/live/issues/baccarat/${roomId}`)).sort(
        (a, b) => issueRound(a.issue_number) - issueRound(b.issue_number),
      ),
    fetchOrders: async (params: OrdersQuery = {}) =>
      ((await call(`/live/orders${query(ORDERS_QUERY, params)}`)) ?? {}) as {
        list?: OrderRecord[];
        total?: number;
      },
    fetchChannelConfig: async (channelId: string) =>
      (await call(apiPath`/live/channels/${channelId}/config`)) as ChannelConfig,
    fetchMemberPointBalance: async (channelId: string): Promise<PointBalance[]> =>
      listOf<PointBalance>(await call(apiPath`/live/channels/${channelId}/points`)),
    fetchMemberCashbackBalance: async (channelId: string): Promise<CashbackBalance[]> =>
      listOf<CashbackBalance>(await call(apiPath`/live/channels/${channelId}/cashbacks`)),
  };
}

export type RoomsApi = ReturnType<typeof createRoomsApi>;

export const roomsApi: RoomsApi = createRoomsApi();

export interface LeaveDeps {
  baseURL(): string;
  token(): string | undefined;
  fetch: typeof fetch;
}

const pageLeaveDeps: LeaveDeps = {
  baseURL: () => APIClient.shared.baseURL(),
  token: () => APIClient.shared.token() || undefined,
  fetch: (...args) => fetch(...args),
};

/** The leave request that outlives the page: the web view's own keep-alive fetch. */
export async function fireLeaveRoom(
  roomId: string,
  deps: LeaveDeps = pageLeaveDeps,
): Promise<void> {
  try {
    const token = deps.token();
    await deps.fetch(deps.baseURL().replace(/\/$/, "") + apiPath`/live/rooms/${roomId}/leave`, {
      method: "POST",
      keepalive: true,
      headers: token ? { token } : {},
    });
  } catch {
    // the page is going away; nothing can be done about a lost leave
  }
}
