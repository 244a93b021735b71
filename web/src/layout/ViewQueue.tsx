// A column's view stack on screen: the root while the stack is empty, else the top view. Every
// view stays mounted while it is in the stack, so going back keeps its state.

import type { ReactNode } from "react";
import { useStackViews } from "./use_stack_views";
import type { ViewStack } from "./view_stack";

export function ViewQueue({
  stack,
  root,
  name,
}: {
  stack: ViewStack;
  root: ReactNode;
  name: string;
}) {
  const views = useStackViews(stack);
  const top = views.length - 1;
  return (
    <div className="relative h-full w-full overflow-hidden" data-view-queue={name}>
      <div
        className={`absolute inset-0 ${views.length > 0 ? "invisible pointer-events-none" : ""}`}
        aria-hidden={views.length > 0}
      >
        {root}
      </div>
      {views.map((view, i) => (
        <div key={view.id} className="absolute inset-0 bg-[var(--vn-bg)]" hidden={i !== top}>
          {view.node}
        </div>
      ))}
    </div>
  );
}
