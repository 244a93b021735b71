// What the screen draws only after its first rows: the message input with its mention editor and
// the toolbar row (a placeholder of the same size holds their place). They wait until the first
// page's rows have been painted, or until a page that never arrives has been waited for long
// enough.

/** How long the input waits for a first page that does not arrive (a failed read), ms. */
export const FIRST_ROWS_WAIT_MS = 1000;

export interface FrameTimers {
  frame(run: () => void): () => void;
  after(ms: number, run: () => void): () => void;
}

/**
 * Runs `show` once the rows drawn with the first page are painted: the first frame after
 * `firstPageIn` turns true, then a task after that frame. Without a first page it runs after
 * `FIRST_ROWS_WAIT_MS` from the start. Gives the cancel.
 */
export function showAfterFirstRows(
  firstPageIn: boolean,
  timers: FrameTimers,
  show: () => void,
): () => void {
  if (!firstPageIn) return timers.after(FIRST_ROWS_WAIT_MS, show);
  let cancelTask: (() => void) | undefined;
  const cancelFrame = timers.frame(() => {
    cancelTask = timers.after(0, show);
  });
  return () => {
    cancelFrame();
    cancelTask?.();
  };
}

export const pageFrameTimers: FrameTimers = {
  frame: (run) => {
    const id = requestAnimationFrame(run);
    return () => cancelAnimationFrame(id);
  },
  after: (ms, run) => {
    const id = setTimeout(run, ms);
    return () => clearTimeout(id);
  },
};
