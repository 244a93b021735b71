// The global search (filled in below the header as results arrive).

import type { SearchKind } from "./search_click";

export interface GlobalSearchProps {
  channel?: import("../im/model/channel").Channel;
  onClose?: () => void;
  onClick(item: unknown, kind: SearchKind): void;
}

export function GlobalSearch(_props: GlobalSearchProps) {
  return <div className="p-4 text-sm text-[var(--vn-text-secondary)]">搜索</div>;
}
