// The road map's sizes from its container's width, and what a bead shows.

import { handPoints } from "./cards";
import { OUTCOME_LABEL, type RoadHand, type RoundResult } from "./results";

export const BIG_ROAD_CELL = 12;
export const BEAD_CELL = 16;
export const DERIVED_CELL = 6;
/** Six beads with their gaps and the border. */
export const BEAD_PLATE_WIDTH = 6 * (BEAD_CELL + 3) + 2;

export interface RoadSizes {
  bigRoadWidth: number;
  bigRoadColumns: number;
  derivedWidth: number;
  derivedColumns: number;
}

/** Sizes for a container `containerWidth` wide (unknown: as if 402). */
export function roadSizes(containerWidth: number | undefined): RoadSizes {
  const available = containerWidth === undefined ? 400 : containerWidth - 2;
  const bigRoadWidth = Math.max(200, available - BEAD_PLATE_WIDTH - 4);
  const derivedWidth = bigRoadWidth / 3;
  return {
    bigRoadWidth,
    bigRoadColumns: Math.max(1, Math.floor(bigRoadWidth / BIG_ROAD_CELL)),
    derivedWidth,
    derivedColumns: Math.max(1, Math.floor(derivedWidth / DERIVED_CELL)),
  };
}

/** A bead's text: the outcome's label, or the winning side's points of its own hand. */
export function beadText(
  result: RoundResult,
  hand: RoadHand | undefined,
  showPoints: boolean,
): string {
  const outcome = result.outcome;
  if (!showPoints || !hand) return OUTCOME_LABEL[outcome];
  const cards = outcome === "banker" ? hand.bankerCards : hand.playerCards;
  return String(handPoints(cards.map((c) => c.value)));
}

export const hasBankerPair = (r: RoundResult | undefined) =>
  r?.pair === "banker" || r?.pair === "both";
export const hasPlayerPair = (r: RoundResult | undefined) =>
  r?.pair === "player" || r?.pair === "both";
