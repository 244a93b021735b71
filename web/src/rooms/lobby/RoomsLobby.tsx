// The lobby: categories, the room cards with the streaming set from `live.changed`, entering
// a room (one entry at a time) and leaving it on kick or ban.

import { useEffect, useRef, useState } from "react";
import {
  roomsApi,
  RoomEnterBannedError,
  type Room,
  type RoomCategory,
  type RoomToken,
} from "../api/rooms_api";
import { roomPort } from "../room_port.page";
import { RoomPage } from "../room/RoomPage";
import { useRoomCMD } from "../room/room_hooks";
import { RoomCard } from "./RoomCard";
import { roomsOfCategory, streamingAfter } from "./room_card";

interface OpenRoom {
  room: Room;
  token: RoomToken;
  mutedUntil: string | undefined;
}

/** The game messages of every room, for the streaming set. */
function useLiveChanged(onChange: (roomId: string, status: unknown) => void): void {
  useEffect(
    () =>
      roomPort().onMessage((message) => {
        const content = message.content as { action?: unknown; data?: unknown };
        if (content.action !== "live.changed") return;
        const data = content.data as { status?: unknown } | undefined;
        onChange(message.channel.channelID, data?.status);
      }),
    [onChange],
  );
}

export function RoomsLobby() {
  const [categories, setCategories] = useState<RoomCategory[]>([]);
  const [rooms, setRooms] = useState<Room[]>([]);
  const [loading, setLoading] = useState(true);
  const [category, setCategory] = useState<string>();
  const [streaming, setStreaming] = useState<ReadonlySet<string>>(new Set());
  const [open, setOpen] = useState<OpenRoom>();
  const entering = useRef(false);

  useEffect(() => {
    roomsApi.fetchLotteryTypes().then(
      (r) => setCategories(r.list),
      (error: unknown) => console.error("[RoomsLobby] categories", error),
    );
    roomsApi
      .fetchLiveRooms({ page: 1, page_size: 100 })
      .then(
        (r) => setRooms(r?.list ?? []),
        (error: unknown) => console.error("[RoomsLobby] rooms", error),
      )
      .finally(() => setLoading(false));
  }, []);

  const [onLiveChanged] = useState(
    () => (roomId: string, status: unknown) =>
      setStreaming((set) => streamingAfter(set, roomId, status)),
  );
  useLiveChanged(onLiveChanged);

  useRoomCMD(open?.room.id, (cmd, param) => {
    if (param.user_id !== roomPort().selfUid()) return;
    const reason = typeof param.reason === "string" && param.reason ? param.reason : "";
    if (cmd === "memberKicked") {
      roomPort().toast("warning", reason ? `已被移出房间：${reason}` : "已被移出房间");
      setOpen(undefined);
    } else if (cmd === "memberBanned") {
      roomPort().toast("error", reason ? `已被房间拉黑：${reason}` : "已被房间拉黑，无法再进入");
      setOpen(undefined);
    }
  });

  async function enter(room: Room) {
    if (entering.current) return;
    entering.current = true;
    try {
      const result = await roomsApi.joinRoom(room.id);
      const port = roomPort();
      const token = await roomsApi.fetchRoomToken(
        room.id,
        port.selfUid(),
        port.selfName() ?? "",
        false,
      );
      setOpen({ room, token, mutedUntil: result.muted_until });
    } catch (error) {
      const message = error instanceof Error ? error.message : "";
      roomPort().toast(
        "error",
        error instanceof RoomEnterBannedError ? message : message || "加入房间失败，请稍后重试",
      );
    } finally {
      entering.current = false;
    }
  }

  if (open) {
    return (
      <RoomPage
        key={open.room.id}
        room={open.room}
        token={open.token.token}
        serverUrl={open.token.livekit_url}
        initialMutedUntil={open.mutedUntil}
        onBack={() => setOpen(undefined)}
      />
    );
  }

  const shown = roomsOfCategory(rooms, category);
  const tab = (id: string | undefined, name: string) => (
    <button
      key={id ?? "all"}
      type="button"
      onClick={() => setCategory(id)}
      className={`rounded-full px-3 py-1 text-[13px] ${
        category === id
          ? "bg-[var(--vn-theme)] text-white"
          : "text-[var(--vn-text)] hover:bg-[var(--vn-hover)]"
      }`}
    >
      {name}
    </button>
  );
  return (
    <div data-testid="rooms-lobby" className="flex h-full flex-col bg-[var(--vn-bg-secondary)]">
      <div className="flex items-center gap-2 border-b border-[var(--vn-border)] bg-[var(--vn-bg)] py-2 pr-[132px] pl-4">
        {tab(undefined, "全部")}
        {categories.map((c) => tab(c.id, c.name))}
        <span className="ml-auto text-[12px] text-[var(--vn-text-secondary)]">
          {shown.length} 个房间
        </span>
      </div>
      <div className="flex-1 overflow-y-auto p-4">
        {loading ? (
          <div className="py-10 text-center text-[var(--vn-text-secondary)]">加载中...</div>
        ) : shown.length === 0 ? (
          <div className="py-10 text-center text-[var(--vn-text-secondary)]">暂无房间</div>
        ) : (
          <div className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-4">
            {shown.map((room) => (
              <RoomCard
                key={room.id}
                room={room}
                isStreaming={streaming.has(room.id)}
                onClick={(r) => void enter(r)}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
