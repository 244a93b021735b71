// The full-screen image viewer: a dark mask, no banner, a round close button, zoom and drag of
// the viewer's own; a right-click opens "保存图片" and "复制图片" at the mouse.

import { X } from "lucide-react";
import { useEffect, useSyncExternalStore } from "react";
import { PhotoSlider } from "react-photo-view";
import "react-photo-view/dist/react-photo-view.css";
import { consoleLogger } from "../lib/log";
import { pageViewerActions, type ViewerActions } from "./viewer_actions.page";
import { closeImageViewer } from "./open_viewer.page";
import { imageViewerStore, type ImageViewerStore, type ViewerMenu } from "./viewer_store";

const log = consoleLogger("【ImageViewer】");

function ViewerMenuLayer({
  menu,
  store,
  actions,
}: {
  menu: ViewerMenu;
  store: ImageViewerStore;
  actions: ViewerActions;
}) {
  const item =
    "block w-full px-4 py-2 text-left text-sm text-[var(--vn-text)] hover:bg-[var(--vn-hover)]";
  const run = (what: keyof ViewerActions) => {
    store.hideMenu();
    actions[what](menu).catch((error: unknown) => log.error(`${what} failed`, error));
  };
  const left = Math.min(menu.x, window.innerWidth - 128);
  const top = Math.min(menu.y, window.innerHeight - 88);
  return (
    <div
      role="menu"
      data-viewer-menu
      className="fixed z-[2100] w-32 overflow-hidden rounded-md bg-[var(--vn-bg)] py-1 shadow-xl"
      style={{ left, top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      <button type="button" role="menuitem" className={item} onClick={() => run("save")}>
        保存图片
      </button>
      <button type="button" role="menuitem" className={item} onClick={() => run("copy")}>
        复制图片
      </button>
    </div>
  );
}

export function ImageViewer({
  store = imageViewerStore,
  actions = pageViewerActions,
  onClose = closeImageViewer,
}: {
  store?: ImageViewerStore;
  actions?: ViewerActions;
  onClose?: () => void;
}) {
  const state = useSyncExternalStore(store.subscribe, store.snapshot);
  const { open, list, menu } = state;

  // A right-click anywhere opens the menu on the shown picture.
  useEffect(() => {
    if (!open) return;
    const onContextMenu = (event: MouseEvent) => {
      event.preventDefault();
      const current = store.snapshot().list;
      const shown = current.items[current.index];
      if (!shown) return;
      store.showMenu({
        x: event.clientX,
        y: event.clientY,
        src: shown.src,
        copySource: shown.copySource,
        saveSource: shown.saveSource,
      });
    };
    document.addEventListener("contextmenu", onContextMenu, true);
    return () => document.removeEventListener("contextmenu", onContextMenu, true);
  }, [open, store]);

  // The menu closes on the next click anywhere outside it (armed after 0 ms).
  useEffect(() => {
    if (!menu) return;
    const onClick = (event: MouseEvent) => {
      if ((event.target as Element | null)?.closest?.("[data-viewer-menu]")) return;
      event.stopPropagation();
      event.preventDefault();
      store.hideMenu();
    };
    const timer = setTimeout(() => document.addEventListener("click", onClick, true), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("click", onClick, true);
    };
  }, [menu, store]);

  return (
    <>
      <PhotoSlider
        images={list.items.map((item) => ({ key: item.key, src: item.src }))}
        visible={open}
        index={list.index}
        onIndexChange={(index) => store.setIndex(index)}
        onClose={() => onClose()}
        maskOpacity={0.92}
        bannerVisible={false}
        photoClosable
        maskClosable
        loop={false}
        overlayRender={() => (
          <button
            type="button"
            title="关闭"
            aria-label="关闭"
            onClick={(e) => {
              e.stopPropagation();
              onClose();
            }}
            className="fixed right-5 top-5 z-[2050] flex h-10 w-10 items-center justify-center rounded-full bg-white/15 text-white outline-none transition hover:bg-white/30 focus-visible:ring-2 focus-visible:ring-white"
          >
            <X size={20} />
          </button>
        )}
      />
      {open && menu && <ViewerMenuLayer menu={menu} store={store} actions={actions} />}
    </>
  );
}
