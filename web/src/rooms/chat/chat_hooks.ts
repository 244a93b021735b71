// The room's channel configuration (cached for a minute) and the member's reward balances.

import { useCallback, useEffect, useRef, useState } from "react";
import { roomsApi, type CashbackBalance, type PointBalance } from "../api/rooms_api";
import type { ChannelConfig } from "../game/plays";
import { useRoomGame } from "../room/room_hooks";
import { ChannelConfigCache } from "./channel_config";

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
  const generation = useRef(0);
  const load = useCallback(() => {
    if (!roomId) return;
    const mine = ++generation.current;
    void Promise.allSettled([
      roomsApi.fetchMemberPointBalance(roomId),
      roomsApi.fetchMemberCashbackBalance(roomId),
    ]).then(([points, cashbacks]) => {
      if (mine !== generation.current) return;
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
    });
  }, [roomId]);
  const refresh = useCallback(() => {
    setState((s) => ({ ...s, loading: true }));
    load();
  }, [load]);
  useEffect(load, [load]);
  useRoomGame(roomId, ({ action }) => {
    if (action === "issue.finished" || action === "order.settled") refresh();
  });
  return { ...state, refresh };
}
