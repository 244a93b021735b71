// Draws a view stack: the root content while nothing is pushed, else only the last pushed view
// (a leaving view slides out above the one that stays).

import { useEffect, useSyncExternalStore, type ReactNode } from "react";
import { VnViewQueueStatus, type ViewQueue } from "./view_queue";
import "./route.css";

/** A pop whose slide-out never reports its end (hidden page) is finished after this. */
const POP_FALLBACK_MS = 400;

function useQueueVersion(queue: ViewQueue): readonly unknown[] {
  return useSyncExternalStore(
    (changed) => {
      queue.addRouteListener(changed);
      return () => queue.removeRouteListener(changed);
    },
    () => queue.entries(),
  );
}

export function VnViewQueue({ queue, root }: { queue: ViewQueue; root: ReactNode }) {
  const entries = useQueueVersion(queue) as ReturnType<ViewQueue["entries"]>;
  const leaving = entries.filter((e) => e.status === VnViewQueueStatus.Pop);
  const staying = entries.filter((e) => e.status !== VnViewQueueStatus.Pop);
  const top = staying[staying.length - 1];

  useEffect(() => {
    if (leaving.length === 0) return;
    const timer = setTimeout(() => leaving.forEach((e) => queue.finishPop(e.id)), POP_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [leaving, queue]);

  const rootContent = queue.rootView() ?? root;
  return (
    <div className="relative min-h-0 flex-1 overflow-hidden">
      <div className="absolute inset-0 overflow-y-auto" hidden={!!top} data-testid="route-root">
        {rootContent}
      </div>
      {top && (
        <div
          key={top.id}
          className={`absolute inset-0 overflow-y-auto bg-[var(--vn-bg-secondary)] ${
            top.status === VnViewQueueStatus.Push ? "vn-view-push" : ""
          }`}
          onAnimationEnd={() => queue.finishPush(top.id)}
          data-testid="route-view"
        >
          {top.view}
        </div>
      )}
      {leaving.map((e) => (
        <div
          key={e.id}
          className="vn-view-pop absolute inset-0 overflow-y-auto bg-[var(--vn-bg-secondary)]"
          onAnimationEnd={() => queue.finishPop(e.id)}
          aria-hidden
        >
          {e.view}
        </div>
      ))}
    </div>
  );
}
