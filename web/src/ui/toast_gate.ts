// The way to the toast layer, which a window loads at its first toast: a toast raised while the
// layer is loading waits for it, so that none is lost; without a lazy layer (a component tested
// alone) a toast goes straight to the list.

export interface ToastGate<T> {
  raise(toast: T): void;
  /** A lazy layer is on the page: `load` is called at the first toast. Returns its removal. */
  expectLayer(load: () => void): () => void;
  /** The layer listens to the list: the toasts that waited for it go to it, and so do the next. */
  open(): void;
}

type GateState = "direct" | "waiting" | "loading" | "open";

export function toastGate<T>(deliver: (toast: T) => void): ToastGate<T> {
  let state: GateState = "direct";
  let load = () => {};
  let held: T[] = [];
  const flush = () => {
    const waited = held;
    held = [];
    for (const toast of waited) deliver(toast);
  };
  return {
    raise(toast) {
      if (state === "direct" || state === "open") {
        deliver(toast);
        return;
      }
      held.push(toast);
      if (state === "waiting") {
        state = "loading";
        load();
      }
    },
    expectLayer(loadLayer) {
      load = loadLayer;
      state = held.length > 0 ? "loading" : "waiting";
      if (state === "loading") load();
      return () => {
        if (load !== loadLayer) return;
        load = () => {};
        state = "direct";
        flush();
      };
    },
    open() {
      if (state === "direct") return;
      state = "open";
      flush();
    },
  };
}
