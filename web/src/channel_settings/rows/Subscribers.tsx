// The members grid of the settings page: five tiles a row, the add tile, the remove tile for
// owners and managers, and "查看更多群成员" when not every member has a tile.

import { Minus, Plus } from "lucide-react";
import type { ReactNode } from "react";
import type { Subscriber } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";
import type { RouteContext } from "../../ui/route/route_page_model";
import { memberGrid, memberName, type MemberServices } from "./members";
import { SubscriberList } from "./SubscriberList";

function Tile({
  label,
  children,
  onClick,
}: {
  label: string;
  children: ReactNode;
  onClick?: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full min-w-0 flex-col items-center gap-1 rounded-md py-1 outline-none transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
    >
      {children}
      <span className="w-full truncate text-center text-xs text-[var(--vn-text-secondary)]">
        {label}
      </span>
    </button>
  );
}

const actionFace =
  "flex h-10 w-10 items-center justify-center rounded-md border border-dashed border-[var(--vn-border)] text-[var(--vn-text-secondary)]";

export function Subscribers({
  context,
  channel,
  subscribers,
  canRemove,
  onRemove,
  members,
}: {
  context: RouteContext;
  channel: Channel;
  subscribers: Subscriber[];
  canRemove: boolean;
  onRemove: () => void;
  members: MemberServices;
}) {
  const { shown, more } = memberGrid(subscribers, canRemove);
  const addTile = (
    <Tile label="添加">
      <span className={actionFace}>
        <Plus size={18} />
      </span>
    </Tile>
  );
  const organizational = members.organizationalTool(channel, addTile);
  return (
    <div className="px-2 py-3" data-testid="members-grid">
      <div className="grid grid-cols-5 gap-y-2">
        {shown.map((m) => (
          <Tile
            key={m.uid}
            label={memberName(m)}
            onClick={() => members.showUser(m.uid, channel, String(m.orgData.vercode ?? ""))}
          >
            <img
              src={m.avatar || members.avatarUser(m.uid)}
              alt=""
              className="h-10 w-10 rounded-md bg-[var(--vn-bg-tertiary)] object-cover"
            />
          </Tile>
        ))}
        {organizational ?? addTile}
        {canRemove && (
          <Tile label="移除" onClick={onRemove}>
            <span className={actionFace}>
              <Minus size={18} />
            </span>
          </Tile>
        )}
      </div>
      {more && (
        <button
          type="button"
          className="mt-2 w-full py-1 text-center text-xs text-[var(--vn-text-secondary)] hover:text-[var(--vn-theme)]"
          onClick={() =>
            context.push(<SubscriberList channel={channel} members={members} />, {
              title: "成员列表",
            })
          }
        >
          查看更多群成员
        </button>
      )}
    </div>
  );
}
