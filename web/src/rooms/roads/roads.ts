// The five roads of a shoe: the bead plate, the big road (ties kept on the entry before them,
// the dragon tail turning right at the bottom row) and the three derived roads read from the
// big road's columns, each with the grid it is drawn in.

import type { Outcome, RoundResult } from "./results";

export const ROAD_ROWS = 6;

export interface BeadEntry {
  column: number;
  row: number;
  result: RoundResult;
}

export interface RoadEntry {
  row: number;
  column: number;
  /** The streak number. */
  logicalColumn: number;
  ties: RoundResult[];
  /** None only for the single entry of a road that holds ties alone. */
  result: RoundResult | undefined;
}

export type DerivedMark = "red" | "blue";

export const MARK_COLOR: Record<DerivedMark, string> = { red: "#E8534A", blue: "#4A90D9" };

export interface DerivedCell {
  column: number;
  row: number;
  mark: DerivedMark;
}

/** The last columns × rows results, top to bottom, then left to right. */
export function beadPlate(
  results: readonly RoundResult[],
  { columns = 6, rows = ROAD_ROWS }: { columns?: number; rows?: number } = {},
): BeadEntry[] {
  return results.slice(-columns * rows).map((result, i) => ({
    column: Math.floor(i / rows),
    row: i % rows,
    result,
  }));
}

/**
 * The grid walk of a streak: from the top of its column, down while the cell below holds the
 * same kind, right at the bottom row or when the cell below holds the other kind.
 */
class GridWalk<K> {
  private readonly cells = new Map<string, K>();
  maxColumn = 0;

  constructor(private readonly rows: number) {}

  place(startColumn: number, kind: K): { column: number; row: number } {
    let column = startColumn;
    let row = 0;
    while (this.cells.has(`${column},${row}`)) {
      if (row + 1 >= this.rows) column += 1;
      else {
        const below = this.cells.get(`${column},${row + 1}`);
        if (below === undefined || below === kind) row += 1;
        else column += 1;
      }
    }
    this.cells.set(`${column},${row}`, kind);
    this.maxColumn = Math.max(this.maxColumn, column);
    return { column, row };
  }
}

/** Shifts a road left so that its newest `columns` columns are the ones shown. */
export function scrollBigRoad<T extends { column: number }>(
  entries: readonly T[],
  maxColumn: number,
  columns: number,
): T[] {
  const shift = Math.max(0, maxColumn - (columns - 1));
  if (shift === 0) return [...entries];
  return entries
    .map((entry) => ({ ...entry, column: entry.column - shift }))
    .filter((entry) => entry.column >= 0);
}

export function bigRoad(
  results: readonly RoundResult[],
  {
    columns = 12,
    rows = ROAD_ROWS,
    scroll = true,
  }: { columns?: number; rows?: number; scroll?: boolean } = {},
): RoadEntry[] {
  const entries: RoadEntry[] = [];
  const walk = new GridWalk<Outcome>(rows);
  let pending: RoundResult[] = [];
  let previous: RoundResult | undefined;
  let logical = 0;
  for (const result of results) {
    if (result.outcome === "tie") {
      pending.push(result);
      previous = result;
      continue;
    }
    const last = entries.at(-1);
    if (previous && last?.result) {
      if (previous.outcome === "tie") {
        // the ties seen since the last entry belong to it (added to any it already holds)
        last.ties = [...last.ties, ...pending];
        pending = [];
        if (result.outcome !== last.result.outcome) logical += 1;
      } else {
        if (result.outcome !== previous.outcome) logical += 1;
        pending = [];
      }
    }
    const { column, row } = walk.place(logical, result.outcome);
    entries.push({ row, column, logicalColumn: logical, ties: pending, result });
    pending = [];
    previous = result;
  }
  const last = entries.at(-1);
  if (pending.length > 0) {
    if (last) last.ties = [...last.ties, ...pending];
    else entries.push({ row: 0, column: 0, logicalColumn: 0, ties: pending, result: undefined });
  }
  return scroll ? scrollBigRoad(entries, walk.maxColumn, columns) : entries;
}

interface ColumnInfo {
  depth: number;
  iconCount: number;
  rows: Set<number>;
  firstOutcome: Outcome;
}

function columnInfos(entries: readonly RoadEntry[]): Map<number, ColumnInfo> {
  const columns = new Map<number, ColumnInfo>();
  for (const entry of entries) {
    if (!entry.result) continue;
    const info = columns.get(entry.column);
    if (info) {
      info.depth = Math.max(info.depth, entry.row + 1);
      info.iconCount += 1;
      info.rows.add(entry.row);
    } else {
      columns.set(entry.column, {
        depth: entry.row + 1,
        iconCount: 1,
        rows: new Set([entry.row]),
        firstOutcome: entry.result.outcome,
      });
    }
  }
  return columns;
}

/** The marks of a derived road that compares each entry with the column `offset` before it. */
export function derivedRoad(entries: readonly RoadEntry[], offset: number): DerivedMark[] {
  const columns = columnInfos(entries);
  const marks: DerivedMark[] = [];
  for (const { column: c, row: r, result } of entries) {
    if (!result) continue;
    if (r >= 1) {
      const compared = c - offset;
      const info = compared >= 1 ? columns.get(compared) : undefined;
      if (!info) continue;
      const both = info.rows.has(r) && info.rows.has(r - 1);
      const neither = !info.rows.has(r) && !info.rows.has(r - 1);
      marks.push(both || neither ? "red" : "blue");
    } else {
      const a = columns.get(c - (offset + 1));
      const b = columns.get(c - 1);
      if (!a || !b) continue;
      marks.push(a.iconCount === b.iconCount ? "red" : "blue");
    }
  }
  return marks;
}

export const bigEyeRoad = (entries: readonly RoadEntry[]) => derivedRoad(entries, 1);
export const smallRoad = (entries: readonly RoadEntry[]) => derivedRoad(entries, 2);
export const cockroachPig = (entries: readonly RoadEntry[]) => derivedRoad(entries, 3);

/** A derived road's marks in its grid of six rows, its newest `columns` columns shown. */
export function buildDerivedGrid(
  marks: readonly DerivedMark[],
  columns: number,
  rows = ROAD_ROWS,
): DerivedCell[] {
  const walk = new GridWalk<DerivedMark>(rows);
  const cells: DerivedCell[] = [];
  let streak = 0;
  marks.forEach((mark, i) => {
    if (i > 0 && mark !== marks[i - 1]) streak += 1;
    cells.push({ ...walk.place(streak, mark), mark });
  });
  return scrollBigRoad(cells, walk.maxColumn, columns);
}
