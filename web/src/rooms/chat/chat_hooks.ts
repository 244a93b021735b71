// The room's channel configuration (cached for a minute) and the member's reward balances.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { roomsApi, type CashbackBalance, type PointBalance } from "../api/rooms_api";
import type { ChannelConfig } from "../game/plays";
import { useRoomGame } from "../room/room_hooks";
import { ChannelConfigCache } from "./channel_config";
import { SerialLoad } from "./serial_load";

export const channelConfigCache = new ChannelConfigCache((roomId) =>
  roomsApi.fetchChannelConfig(roomId),
);

export const fetchChannelConfigCached = (roomId: string) => channelConfigCache.get(roomId);

export interface ChannelConfigState {
  config: ChannelConfig | undefined;
  loading: boolean;
  error: Error | undefined;
}

export function useChannelConfig(roomId: string): ChannelConfigState {
  const [state, setState] = useState<ChannelConfigState & { room: string }>();
  useEffect(() => {
    if (!roomId) return;
    let alive = true;
    fetchChannelConfigCached(roomId).then(
      (config) => alive && setState({ room: roomId, config, loading: false, error: undefined }),
      (error: unknown) =>
        alive &&
        setState({
          room: roomId,
          config: undefined,
          loading: false,
          error: error instanceof Error ? error : new Error(String(error)),
        }),
    );
    return () => {
      alive = false;
    };
  }, [roomId]);
  if (state?.room === roomId) return state;
  // a fresh cached configuration shows at once; the load above then resolves at once too
  const fresh = roomId ? channelConfigCache.fresh(roomId) : undefined;
  return { config: fresh, loading: !!roomId && !fresh, error: undefined };
}

export interface MemberRewards {
  points: PointBalance[];
  cashbacks: CashbackBalance[];
  pointsError: Error | undefined;
  cashbackError: Error | undefined;
  loading: boolean;
  refresh(): void;
}

const asError = (e: unknown) => (e instanceof Error ? e : new Error(String(e)));

export function useMemberRewards(roomId: string): MemberRewards {
  const [state, setState] = useState<Omit<MemberRewards, "refresh">>({
    points: [],
    cashbacks: [],
    pointsError: undefined,
    cashbackError: undefined,
    loading: true,
  });
  const loads = useRef<{ request(): void }>(undefined);
  useEffect(() => {
    if (!roomId) return;
    const balances = new SerialLoad(
      () =>
        Promise.allSettled([
          roomsApi.fetchMemberPointBalance(roomId),
          roomsApi.fetchMemberCashbackBalance(roomId),
        ]),
      ([points, cashbacks]) => {
        if (points.status === "rejected") console.warn("[useMemberRewards] points", points.reason);
        if (cashbacks.status === "rejected")
          console.warn("[useMemberRewards] cashbacks", cashbacks.reason);
        setState({
          points: points.status === "fulfilled" ? points.value : [],
          cashbacks: cashbacks.status === "fulfilled" ? cashbacks.value : [],
          pointsError: points.status === "rejected" ? asError(points.reason) : undefined,
          cashbackError: cashbacks.status === "rejected" ? asError(cashbacks.reason) : undefined,
          loading: false,
        });
      },
    );
    loads.current = balances;
    balances.request();
    return () => {
      balances.stop();
      loads.current = undefined;
    };
  }, [roomId]);
  // a round's settlements ask for the balances dozens of times at once: one load at a time
  // (and one more after it), and the page renders once for them
  const refresh = useCallback(() => {
    setState((s) => (s.loading ? s : { ...s, loading: true }));
    loads.current?.request();
  }, []);
  useRoomGame(roomId, ({ action }) => {
    if (action === "issue.finished" || action === "order.settled") refresh();
  });
  return useMemo(() => ({ ...state, refresh }), [state, refresh]);
}
