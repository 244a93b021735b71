// The road maps of the room's shoe: the bead plate on the left, the big road above the three
// derived roads on the right; reloaded when the current issue changes.

import { useEffect, useRef, useState } from "react";
import { roomsApi } from "../api/rooms_api";
import { convertIssueToResult, OUTCOME_COLOR, type RoadHand, type RoundResult } from "./results";
import {
  beadPlate,
  bigEyeRoad,
  bigRoad,
  buildDerivedGrid,
  cockroachPig,
  MARK_COLOR,
  ROAD_ROWS,
  smallRoad,
} from "./roads";
import {
  BEAD_CELL,
  BIG_ROAD_CELL,
  DERIVED_CELL,
  beadText,
  hasBankerPair,
  hasPlayerPair,
  roadSizes,
} from "./road_layout";

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number>();
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

/** A mark's box in a grid of `cell`-pixel cells: `size` pixels square, `inset` into its cell. */
const cellBox = (column: number, row: number, cell: number, size = cell - 1, inset = 1) => ({
  left: column * cell + inset,
  top: row * cell + inset,
  width: size,
  height: size,
});

function PairDots({ result, size }: { result: RoundResult | undefined; size: number }) {
  const d = Math.max(3, size / 4);
  return (
    <>
      {hasBankerPair(result) && (
        <span
          className="absolute right-0 bottom-0 rounded-full bg-[#E8534A]"
          style={{ width: d, height: d }}
        />
      )}
      {hasPlayerPair(result) && (
        <span
          className="absolute bottom-0 left-0 rounded-full bg-[#4A90D9]"
          style={{ width: d, height: d }}
        />
      )}
    </>
  );
}

function Grid({
  columns,
  cell,
  children,
  label,
}: {
  columns: number;
  cell: number;
  children: React.ReactNode;
  label: string;
}) {
  return (
    <div className="flex flex-col">
      <span className="text-[10px] text-[var(--vn-text-secondary)]">{label}</span>
      <div
        className="relative border border-[var(--vn-border)] bg-[var(--vn-bg)]"
        style={{ width: columns * cell + 2, height: ROAD_ROWS * cell + 2 }}
      >
        {children}
      </div>
    </div>
  );
}

const EMPTY_SHOE: { results: RoundResult[]; hands: RoadHand[] } = { results: [], hands: [] };

export function RoadMap({
  channelId,
  issueNumber,
}: {
  channelId: string | undefined;
  issueNumber: string | undefined;
}) {
  const [loaded, setShoe] = useState(EMPTY_SHOE);
  const [points, setPoints] = useState(false);
  const { ref, width } = useWidth();
  useEffect(() => {
    let alive = true;
    if (!channelId) return;
    roomsApi.fetchBaccaratIssues(channelId).then(
      (issues) => {
        const converted = issues.flatMap((issue) => convertIssueToResult(issue) ?? []);
        if (alive)
          setShoe({ results: converted.map((c) => c.result), hands: converted.map((c) => c.hand) });
      },
      (error: unknown) => {
        console.warn("[RoadMap]", error);
        if (alive) setShoe(EMPTY_SHOE);
      },
    );
    return () => {
      alive = false;
    };
  }, [channelId, issueNumber]);

  const shoe = channelId ? loaded : EMPTY_SHOE;
  const sizes = roadSizes(width);
  const beads = beadPlate(shoe.results);
  const firstBead = shoe.results.length - beads.length;
  const big = bigRoad(shoe.results, { columns: sizes.bigRoadColumns });
  // three grids with their borders and gaps fit under the big road
  const derivedColumns = Math.min(
    sizes.derivedColumns,
    Math.max(1, Math.floor((sizes.bigRoadWidth - 12) / (3 * DERIVED_CELL))),
  );
  const derived: [string, ReturnType<typeof buildDerivedGrid>, "hollow" | "filled" | "slash"][] = [
    ["大眼路", buildDerivedGrid(bigEyeRoad(big), derivedColumns), "hollow"],
    ["小路", buildDerivedGrid(smallRoad(big), derivedColumns), "filled"],
    ["曱甴路", buildDerivedGrid(cockroachPig(big), derivedColumns), "slash"],
  ];
  return (
    <div
      ref={ref}
      data-testid="road-map"
      data-rounds={shoe.results.length}
      className="flex gap-1 p-1"
    >
      <div
        role="button"
        tabIndex={0}
        onClick={() => setPoints(!points)}
        onKeyDown={() => {}}
        className="cursor-pointer"
      >
        <Grid columns={6} cell={BEAD_CELL + 3} label="珠盘路">
          {beads.map((bead, i) => (
            <span
              key={i}
              data-testid="bead"
              className="absolute flex items-center justify-center rounded-full text-[10px] text-white"
              style={{
                ...cellBox(bead.column, bead.row, BEAD_CELL + 3, BEAD_CELL, 1.5),
                background: OUTCOME_COLOR[bead.result.outcome],
              }}
            >
              {beadText(bead.result, shoe.hands[firstBead + i], points)}
              <PairDots result={bead.result} size={BEAD_CELL} />
            </span>
          ))}
        </Grid>
      </div>
      <div className="flex flex-col gap-1">
        <Grid columns={sizes.bigRoadColumns} cell={BIG_ROAD_CELL} label="大路">
          {big.map((e, i) => (
            <span
              key={i}
              className="absolute rounded-full border-2"
              style={{
                ...cellBox(e.column, e.row, BIG_ROAD_CELL),
                borderColor: OUTCOME_COLOR[e.result?.outcome ?? "player"],
              }}
            >
              {e.ties.length > 0 && (
                <span className="absolute top-1/2 left-[-1px] h-[2px] w-[12px] -rotate-45 bg-[#27AE60]" />
              )}
              {e.ties.length > 1 && (
                <span className="absolute -top-1 -right-1 text-[7px] text-[#27AE60]">
                  {e.ties.length}
                </span>
              )}
              <PairDots result={e.result} size={BIG_ROAD_CELL} />
            </span>
          ))}
        </Grid>
        <div className="flex gap-1">
          {derived.map(([label, cells, style]) => (
            <Grid key={label} columns={derivedColumns} cell={DERIVED_CELL} label={label}>
              {cells.map((c, i) => (
                <span
                  key={i}
                  className="absolute"
                  style={{
                    ...cellBox(c.column, c.row, DERIVED_CELL),
                    borderRadius: style === "slash" ? 0 : "50%",
                    border: style === "hollow" ? `1px solid ${MARK_COLOR[c.mark]}` : undefined,
                    background:
                      style === "filled"
                        ? MARK_COLOR[c.mark]
                        : style === "slash"
                          ? `linear-gradient(135deg, transparent 40%, ${MARK_COLOR[c.mark]} 40%, ${MARK_COLOR[c.mark]} 60%, transparent 60%)`
                          : undefined,
                  }}
                />
              ))}
            </Grid>
          ))}
        </div>
      </div>
    </div>
  );
}
