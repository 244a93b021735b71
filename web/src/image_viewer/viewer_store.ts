// The open state of the page's one image viewer: the list shown, the current index and the
// right-click menu. The image cells open it; the host at the application's root draws it.

import type { ViewerList } from "./viewer_model";

export interface ViewerMenu {
  x: number;
  y: number;
  src: string;
  copySource: string;
  saveSource: string;
}

export interface ViewerState {
  open: boolean;
  channelId: string;
  list: ViewerList;
  menu: ViewerMenu | undefined;
}

const closed: ViewerState = {
  open: false,
  channelId: "",
  list: { items: [], index: 0 },
  menu: undefined,
};

export class ImageViewerStore {
  private state: ViewerState = closed;
  /** Stops following the shown channel's image list. */
  private stopWatching: (() => void) | undefined;
  private readonly listeners = new Set<() => void>();

  snapshot = (): ViewerState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Opens on the list; `stopWatching` runs when the viewer closes or opens on another list. */
  open(channelId: string, list: ViewerList, stopWatching?: () => void): void {
    this.stopWatching?.();
    this.stopWatching = stopWatching;
    this.set({ open: true, channelId, list, menu: undefined });
  }

  /** The channel's list changed while open: keep showing the same picture. */
  replaceList(list: ViewerList): void {
    if (!this.state.open) return;
    this.set({ ...this.state, list });
  }

  setIndex(index: number): void {
    if (!this.state.open) return;
    this.set({ ...this.state, list: { ...this.state.list, index }, menu: undefined });
  }

  showMenu(menu: ViewerMenu): void {
    if (!this.state.open) return;
    this.set({ ...this.state, menu });
  }

  hideMenu(): void {
    if (this.state.menu) this.set({ ...this.state, menu: undefined });
  }

  close(): void {
    this.stopWatching?.();
    this.stopWatching = undefined;
    this.set(closed);
  }

  private set(next: ViewerState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}

export const imageViewerStore = new ImageViewerStore();
