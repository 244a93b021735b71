// The room's online members: the host, the user, then by role; reloaded every 30 s and on the
// room's member commands.

import { memo, useCallback, useEffect, useReducer, useState } from "react";
import { hostIdOf, HOST_NAME, roomsApi, type RoomMember } from "../api/rooms_api";
import { roomPort } from "../room_port.page";
import { useRoomCMD } from "../room/room_hooks";
import { memberBadge, memberColor, onlineList } from "./online_members";

export const OnlinePanel = memo(function OnlinePanel({ roomId }: { roomId: string }) {
  const [members, setMembers] = useState<RoomMember[]>();
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const load = useCallback(() => {
    const port = roomPort();
    const self = { uid: port.selfUid(), name: port.selfName() };
    roomsApi.fetchRoomMembers(roomId).then(
      (list) => {
        const sorted = onlineList(roomId, list, self, new Date());
        for (const m of sorted) {
          if (
            m.user_id !== self.uid &&
            m.user_id !== hostIdOf(roomId) &&
            !port.hasPersonInfo(m.user_id)
          ) {
            port.fetchPersonInfo(m.user_id);
          }
        }
        setMembers(sorted);
      },
      (error: unknown) => {
        console.warn("[OnlinePanel]", error);
        setMembers(onlineList(roomId, [], self, new Date()));
      },
    );
  }, [roomId]);
  useEffect(() => {
    load();
    const id = setInterval(load, 30_000);
    return () => clearInterval(id);
  }, [load]);
  useEffect(() => roomPort().onChannelInfo(rerender), []);
  useRoomCMD(roomId, load);

  const port = roomPort();
  const self = port.selfUid();
  const nameOf = (m: RoomMember) =>
    m.user_id === self
      ? port.selfName() || m.user_name || "我"
      : m.user_id === hostIdOf(roomId)
        ? HOST_NAME
        : port.personTitle(m.user_id) || m.user_name || m.user_id;
  return (
    <aside
      data-testid="online-panel"
      className="flex w-52 shrink-0 flex-col border-r border-[var(--vn-border)] bg-[var(--vn-bg)]"
    >
      <div className="px-3 py-2 text-[13px] font-medium text-[var(--vn-text)]">
        在线人员{members ? ` (${members.length})` : ""}
      </div>
      <div className="flex-1 overflow-y-auto">
        {!members ? (
          <div className="p-3 text-[12px] text-[var(--vn-text-secondary)]">加载中...</div>
        ) : members.length === 0 ? (
          <div className="p-3 text-[12px] text-[var(--vn-text-secondary)]">暂无在线人员</div>
        ) : (
          members.map((m) => {
            const name = nameOf(m);
            const badge = memberBadge(m, self);
            return (
              <div
                key={m.user_id}
                data-testid="online-member"
                data-uid={m.user_id}
                className="flex items-center gap-2 px-3 py-1.5"
              >
                <span className="relative">
                  {m.user_avatar ? (
                    <img src={m.user_avatar} alt="" className="h-7 w-7 rounded-full object-cover" />
                  ) : (
                    <span
                      className="flex h-7 w-7 items-center justify-center rounded-full text-[12px] text-white"
                      style={{ background: memberColor(m.user_id) }}
                    >
                      {[...name][0] ?? "?"}
                    </span>
                  )}
                  <span className="absolute right-0 bottom-0 h-2 w-2 rounded-full border border-white bg-[#27AE60]" />
                </span>
                <span className="min-w-0 flex-1 truncate text-[13px] text-[var(--vn-text)]">
                  {name}
                </span>
                {badge && (
                  <span className="rounded bg-[var(--vn-bg-secondary)] px-1 text-[10px] text-[var(--vn-theme)]">
                    {badge}
                  </span>
                )}
              </div>
            );
          })
        )}
      </div>
    </aside>
  );
});
