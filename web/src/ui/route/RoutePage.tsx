// A settings page with its own stack of sub-pages: the 52 px header (back while a sub-page is
// pushed, the top title, "完成" or the close button) over the view stack.

import { X } from "lucide-react";
import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { IconButton } from "../Button";
import { RoutePageModel } from "./route_page_model";
import { VnViewQueue } from "../../ui/VnViewQueue";
import { BackButton, FinishButton, HeaderBar } from "./VnViewQueueHeader";

export interface RoutePageProps<D> {
  title: string;
  onClose?: () => void;
  render(page: RoutePageModel<D>): ReactNode;
  /** Hands the page to its owner once (route data, pushes from outside). */
  onPage?: (page: RoutePageModel<D>) => void;
}

export function RoutePage<D>({ title, onClose, render, onPage }: RoutePageProps<D>) {
  const [page] = useState(() => new RoutePageModel<D>(title));
  useEffect(() => page.setTitle(title), [page, title]);
  useEffect(() => {
    onPage?.(page);
  }, [page, onPage]);
  const header = useSyncExternalStore(
    (changed) => page.subscribe(changed),
    () => headerKey(page),
  );
  const state = page.header();
  void header;
  return (
    <div
      className="flex h-full min-h-0 flex-col bg-[var(--vn-bg-secondary)]"
      data-testid="route-page"
    >
      <HeaderBar
        title={state.title}
        left={state.showBack ? <BackButton onClick={() => page.pop()} /> : undefined}
        right={
          state.right === "finish" ? (
            <FinishButton
              title={state.finishTitle}
              disabled={state.finishDisabled}
              loading={state.finishLoading}
              onClick={() => page.finish()}
            />
          ) : !state.showBack && onClose ? (
            <IconButton title="关闭" onClick={onClose}>
              <X size={18} />
            </IconButton>
          ) : undefined
        }
      />
      <VnViewQueue
        stack={page.queue}
        root={render(page)}
        className="relative min-h-0 flex-1 overflow-hidden"
        viewClassName="bg-[var(--vn-bg-secondary)]"
      />
    </div>
  );
}

/** A value that changes whenever the header changes. */
function headerKey(page: RoutePageModel<unknown>): string {
  const h = page.header();
  return `${h.showBack}|${h.title}|${h.right}|${h.finishTitle}|${h.finishDisabled}|${h.finishLoading}`;
}
