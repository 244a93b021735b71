// Wheel zoom about the cursor, left-button drag while zoomed in, and double-click reset, on a
// container element.

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { IDENTITY, dragTo, wheelZoom, type Point, type ViewTransform } from "./view_transform";

interface Drag {
  from: Point;
  start: ViewTransform;
}

export function useViewTransform(container: RefObject<HTMLElement | null>) {
  const [view, setView] = useState<ViewTransform>(IDENTITY);
  const current = useRef(view);
  const drag = useRef<Drag | undefined>(undefined);

  const apply = useCallback((next: ViewTransform) => {
    current.current = next;
    setView(next);
  }, []);

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const box = () => {
      const rect = element.getBoundingClientRect();
      return { rect, size: { width: rect.width, height: rect.height } };
    };
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const { rect, size } = box();
      const cursor = {
        x: event.clientX - (rect.left + rect.width / 2),
        y: event.clientY - (rect.top + rect.height / 2),
      };
      apply(wheelZoom(current.current, event.deltaY, cursor, size));
    };
    const onDown = (event: MouseEvent) => {
      if (event.button !== 0 || current.current.scale <= 1) return;
      event.preventDefault();
      drag.current = { from: { x: event.clientX, y: event.clientY }, start: current.current };
    };
    const onMove = (event: MouseEvent) => {
      const active = drag.current;
      if (!active) return;
      const moved = { x: event.clientX - active.from.x, y: event.clientY - active.from.y };
      apply(dragTo(active.start, moved, box().size));
    };
    const onUp = () => {
      drag.current = undefined;
    };
    const onDoubleClick = () => apply(IDENTITY);
    element.addEventListener("wheel", onWheel, { passive: false });
    element.addEventListener("mousedown", onDown);
    element.addEventListener("dblclick", onDoubleClick);
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      element.removeEventListener("wheel", onWheel);
      element.removeEventListener("mousedown", onDown);
      element.removeEventListener("dblclick", onDoubleClick);
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [container, apply]);

  return view;
}
