// The alphabetical list with selection that the user pickers draw: filtering by name and the
// choice, newest first, with fixed entries that never change.

import { indexGroups, type IndexGroup } from "./contacts_index";

export interface IndexTableItem {
  id: string;
  name: string;
  avatar: string;
}

/** Items whose name contains the keyword, ignoring case, grouped by index letter. */
export function indexTableGroups(
  items: readonly IndexTableItem[],
  keyword: string,
): IndexGroup<IndexTableItem>[] {
  const needle = keyword.toLowerCase();
  const shown = needle ? items.filter((i) => i.name.toLowerCase().includes(needle)) : items;
  return indexGroups(shown, (i) => i.name);
}

/** A click on a row: adds the item at the front or removes it; disabled ids stay as they are. */
export function toggleChosen(
  chosen: readonly IndexTableItem[],
  item: IndexTableItem,
  disabled: readonly string[],
): IndexTableItem[] {
  if (disabled.includes(item.id)) return [...chosen];
  return chosen.some((c) => c.id === item.id)
    ? chosen.filter((c) => c.id !== item.id)
    : [item, ...chosen];
}
