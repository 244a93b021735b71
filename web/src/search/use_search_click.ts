// The click handler of a search result, bound to the page and the dialog's close.

import type { SearchKind } from "./search_click";

export function useSearchClick(close: () => void): (item: unknown, kind: SearchKind) => void {
  return () => close();
}
