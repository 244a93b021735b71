// A room in the lobby: the header band in the game's colour with the cover, the badges, the
// name, currency, tags, commission and limits, and the button "进入".

import type { Room } from "../api/rooms_api";
import { GAME_STATUS_LABELS, gameMetaOf } from "../game/game_meta";
import { commissionText, limitText, roomCurrency, showsLive, tagLabels } from "./room_card";

export function RoomCard({
  room,
  isStreaming,
  onClick,
}: {
  room: Room;
  isStreaming?: boolean;
  onClick(room: Room): void;
}) {
  const meta = gameMetaOf(room.lottery_game_id);
  const status = GAME_STATUS_LABELS[room.game_status ?? 0];
  const commission = commissionText(room.commission_rate);
  return (
    <div
      data-testid="room-card"
      data-room={room.id}
      role="button"
      tabIndex={0}
      onClick={() => onClick(room)}
      onKeyDown={(e) => e.key === "Enter" && onClick(room)}
      className="flex cursor-pointer flex-col overflow-hidden rounded-xl border border-[var(--vn-border)] bg-[var(--vn-bg)] shadow-sm transition hover:shadow-md"
    >
      <div
        className="relative flex h-28 items-center justify-center"
        style={{ background: `${meta.color}33` }}
      >
        {room.cover_url ? (
          <img src={room.cover_url} alt="" className="h-full w-full object-cover" />
        ) : (
          <span
            className="flex h-14 w-14 items-center justify-center rounded-full text-[24px] font-semibold text-white"
            style={{ background: meta.color }}
          >
            {[...room.name][0] ?? "?"}
          </span>
        )}
        <div className="absolute top-2 left-2 flex gap-1 text-[11px]">
          {showsLive(room, isStreaming) && (
            <span
              data-testid="live-badge"
              className="rounded bg-[#E8534A] px-1.5 py-0.5 text-white"
            >
              直播中
            </span>
          )}
          {status && <span className="rounded bg-black/50 px-1.5 py-0.5 text-white">{status}</span>}
        </div>
        <span
          className="absolute top-2 right-2 rounded px-1.5 py-0.5 text-[11px] text-white"
          style={{ background: meta.color }}
        >
          {meta.label}
        </span>
      </div>
      <div className="flex flex-1 flex-col gap-1.5 p-3">
        <div className="truncate text-[14px] font-medium text-[var(--vn-text)]">{room.name}</div>
        <div className="flex flex-wrap items-center gap-1 text-[11px]">
          <span className="text-[var(--vn-text-secondary)]">{roomCurrency(room)}</span>
          {tagLabels(room.tags).map((tag) => (
            <span
              key={tag}
              className="rounded bg-[var(--vn-bg-secondary)] px-1.5 py-0.5 text-[var(--vn-theme)]"
            >
              {tag}
            </span>
          ))}
          {commission && <span className="text-[var(--vn-text-secondary)]">{commission}</span>}
        </div>
        <div className="text-[12px] text-[var(--vn-text-secondary)]">{limitText(room)}</div>
        <button
          type="button"
          onClick={(e) => {
            e.stopPropagation();
            onClick(room);
          }}
          className="mt-1 self-end rounded-md bg-[var(--vn-theme)] px-4 py-1 text-[13px] text-white"
        >
          进入
        </button>
      </div>
    </div>
  );
}
