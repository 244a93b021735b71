// The member list: a search field, the members with their role, in selection mode a check box
// each; more pages load near the end of the list and while the list does not fill its view.

import { useEffect, useRef, useState } from "react";
import { GroupRole } from "../../data/constants";
import { useProviderListener } from "../../data/use_provider_listener";
import type { Subscriber } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";
import { shownMemberName, type MemberServices } from "./members";
import { SubscriberListVM } from "./subscriber_list_vm";

const NEAR_END_PX = 200;
const FILL_CHECK_MS = 100;

export interface SubscriberListProps {
  channel: Channel;
  canSelect?: boolean;
  onSelect?: (members: Subscriber[]) => void;
  disableSelectList?: string[];
  members: MemberServices;
}

export function SubscriberList({
  channel,
  canSelect,
  onSelect,
  disableSelectList = [],
  members,
}: SubscriberListProps) {
  const vm = useProviderListener(() => new SubscriberListVM(channel, members.fetchPage));
  const [chosen, setChosen] = useState<Subscriber[]>([]);
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLUListElement>(null);

  // After each redraw: one timer checks whether the list fills its view yet.
  useEffect(() => {
    const timer = setTimeout(() => {
      const view = scroller.current;
      const list = content.current;
      if (!view || !list) return;
      if (list.offsetHeight <= view.clientHeight && !vm.loading && vm.hasMore) vm.loadMore();
    }, FILL_CHECK_MS);
    return () => clearTimeout(timer);
  });

  const toggle = (member: Subscriber) => {
    const next = chosen.some((m) => m.uid === member.uid)
      ? chosen.filter((m) => m.uid !== member.uid)
      : [member, ...chosen];
    setChosen(next);
    onSelect?.(next);
  };

  return (
    <div className="flex h-full flex-col" data-testid="subscriber-list">
      <div className="px-3 py-2">
        <input
          type="search"
          placeholder="搜索"
          aria-label="搜索"
          className="h-8 w-full rounded-md bg-[var(--vn-bg)] px-3 text-sm text-[var(--vn-text)] outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          onChange={(e) => vm.search(e.target.value)}
        />
      </div>
      <div
        ref={scroller}
        className="min-h-0 flex-1 overflow-y-auto"
        onScroll={(e) => {
          const el = e.currentTarget;
          if (el.scrollHeight - el.scrollTop - el.clientHeight <= NEAR_END_PX) vm.loadMore();
        }}
      >
        <ul ref={content} className="flex flex-col px-3">
          {vm.subscribers.map((m) => {
            const fixed = disableSelectList.includes(m.uid);
            const checked = fixed || chosen.some((c) => c.uid === m.uid);
            return (
              <li key={m.uid}>
                <button
                  type="button"
                  className="flex w-full items-center gap-3 rounded-md px-2 py-2 text-left outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]"
                  onClick={() => {
                    if (!canSelect) members.showUser(m.uid, channel);
                    else if (!fixed) toggle(m);
                  }}
                >
                  {canSelect && (
                    <input
                      type="checkbox"
                      tabIndex={-1}
                      readOnly
                      checked={checked}
                      disabled={fixed}
                      aria-label={m.name}
                    />
                  )}
                  <img
                    src={m.avatar || members.avatarUser(m.uid)}
                    alt=""
                    className="h-8 w-8 rounded-md bg-[var(--vn-bg-tertiary)] object-cover"
                  />
                  <span className="flex-1 truncate text-sm text-[var(--vn-text)]">
                    {shownMemberName(m, members.personRemark(m.uid))}
                  </span>
                  {m.role === GroupRole.owner && (
                    <span className="text-xs text-[var(--vn-theme)]">群主</span>
                  )}
                  {m.role === GroupRole.manager && (
                    <span className="text-xs text-[var(--vn-theme)]">管理员</span>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
        {vm.loading && (
          <div className="py-3 text-center text-xs text-[var(--vn-text-secondary)]">加载中…</div>
        )}
        {!vm.loading && !vm.hasMore && vm.subscribers.length > 0 && (
          <div className="py-3 text-center text-xs text-[var(--vn-text-secondary)]">没有更多了</div>
        )}
      </div>
    </div>
  );
}
