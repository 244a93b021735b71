// Draws a view stack: the root while nothing is pushed, else the top view; a pushed view slides
// in, a popped one slides out above the view that stays. With `keepMounted` every view of the
// stack (and the root) stays mounted while hidden, so going back finds it as it was; without it
// only the top view is mounted.

import { useEffect, useSyncExternalStore, type ReactNode } from "react";
import { VnViewQueueStatus, type StackedView, type ViewStack } from "./view_stack";
import "./view_queue.css";

/** A pop whose slide-out never reports its end (a hidden page) is finished after this. */
const POP_FALLBACK_MS = 400;

/** The stack's views as a component reads them. */
export function useStackViews(stack: ViewStack): readonly StackedView[] {
  return useSyncExternalStore(
    (changed) => stack.subscribe(changed),
    () => stack.views,
  );
}

export function VnViewQueue({
  stack,
  root,
  keepMounted = false,
  name,
  className = "relative h-full w-full overflow-hidden",
  viewClassName = "bg-[var(--vn-bg)]",
}: {
  stack: ViewStack;
  root: ReactNode;
  keepMounted?: boolean;
  /** Names the queue for tests (`data-view-queue`). */
  name?: string;
  className?: string;
  /** The pushed views' own classes (their background). */
  viewClassName?: string;
}) {
  const views = useStackViews(stack);
  const leaving = views.filter((v) => v.status === VnViewQueueStatus.Pop);
  const staying = views.filter((v) => v.status !== VnViewQueueStatus.Pop);
  const top = staying[staying.length - 1];
  const shown = keepMounted ? staying : staying.slice(-1);

  useEffect(() => {
    if (leaving.length === 0) return;
    const timer = setTimeout(() => leaving.forEach((v) => stack.finishPop(v.id)), POP_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [leaving, stack]);

  const view = (extra: string) => `absolute inset-0 overflow-y-auto ${viewClassName} ${extra}`;
  return (
    <div className={className} data-view-queue={name}>
      <div
        className={`absolute inset-0 overflow-y-auto ${top && keepMounted ? "invisible pointer-events-none" : ""}`}
        hidden={!!top && !keepMounted}
        aria-hidden={!!top}
        data-testid="route-root"
      >
        {root}
      </div>
      {shown.map((v) => (
        <div
          key={v.id}
          className={view(v.status === VnViewQueueStatus.Push ? "vn-view-push" : "")}
          hidden={v !== top}
          onAnimationEnd={() => stack.finishPush(v.id)}
          data-testid={v === top ? "route-view" : undefined}
        >
          {v.node}
        </div>
      ))}
      {leaving.map((v) => (
        <div
          key={v.id}
          className={view("vn-view-pop")}
          onAnimationEnd={() => stack.finishPop(v.id)}
          aria-hidden
        >
          {v.node}
        </div>
      ))}
    </div>
  );
}
