// Zooming and panning of the live picture: the picture is moved by (tx, ty) pixels and then
// scaled about its centre.

export interface ViewTransform {
  scale: number;
  tx: number;
  ty: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export const IDENTITY: ViewTransform = { scale: 1, tx: 0, ty: 0 };

const STEP = 1.2;
const MIN_SCALE = 1;
const MAX_SCALE = 5;
/** Below this the picture snaps back to its resting place. */
const RESET_BELOW = 1.03;

function clampAxis(value: number, scale: number, extent: number): number {
  const limit = ((scale - 1) * extent) / 2;
  return Math.min(limit, Math.max(-limit, value));
}

/** Keeps the picture's edges from moving inside the container. */
export function clampTranslation(view: ViewTransform, box: Size): ViewTransform {
  return {
    scale: view.scale,
    tx: clampAxis(view.tx, view.scale, box.width),
    ty: clampAxis(view.ty, view.scale, box.height),
  };
}

/**
 * One wheel step: up (negative delta) zooms in by 1.2, down zooms out, about `cursor` given as
 * the offset from the container's centre.
 */
export function wheelZoom(
  view: ViewTransform,
  deltaY: number,
  cursor: Point,
  box: Size,
): ViewTransform {
  const wanted = deltaY < 0 ? view.scale * STEP : view.scale / STEP;
  const scale = Math.min(MAX_SCALE, Math.max(MIN_SCALE, wanted));
  if (scale < RESET_BELOW) return IDENTITY;
  const k = scale / view.scale;
  return clampTranslation(
    { scale, tx: cursor.x - k * (cursor.x - view.tx), ty: cursor.y - k * (cursor.y - view.ty) },
    box,
  );
}

/** The picture dragged by `moved` from where the drag began (`start`); nothing at scale 1. */
export function dragTo(start: ViewTransform, moved: Point, box: Size): ViewTransform {
  if (start.scale <= 1) return start;
  return clampTranslation(
    { scale: start.scale, tx: start.tx + moved.x, ty: start.ty + moved.y },
    box,
  );
}

/** The CSS transform that draws `view`. */
export function transformCss(view: ViewTransform): string {
  return `translate(${view.tx}px, ${view.ty}px) scale(${view.scale})`;
}
