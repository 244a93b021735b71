// The alphabetical index of people ("#" first, then A to Z, each group in the list's order) and
// the list with selection that the user pickers draw over it: filtering by name and the choice,
// newest first, with fixed entries that never change.

import { indexLetter } from "../../lib/pinyin/pinyin";

export interface IndexGroup<T> {
  letter: string;
  items: T[];
}

/** Groups the items by the index letter of their names. */
export function indexGroups<T>(items: readonly T[], nameOf: (item: T) => string): IndexGroup<T>[] {
  const byLetter = new Map<string, T[]>();
  for (const item of items) {
    const letter = indexLetter(nameOf(item));
    const group = byLetter.get(letter);
    if (group) group.push(item);
    else byLetter.set(letter, [item]);
  }
  return [...byLetter.entries()]
    .sort(([a], [b]) => (a === "#" ? -1 : b === "#" ? 1 : a.localeCompare(b)))
    .map(([letter, grouped]) => ({ letter, items: grouped }));
}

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
