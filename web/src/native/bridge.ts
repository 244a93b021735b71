// The shape of `window.__VARNIK__`, the object the program injects into every window's page
// before the page's own scripts run. Nothing outside web/src/native touches it directly.

/** An event as delivered to a listener. */
export interface NativeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

/** Operations on the calling window that the capability may grant. */
export type WindowOp =
  | "show"
  | "hide"
  | "close"
  | "minimize"
  | "maximize"
  | "unmaximize"
  | "start_dragging"
  | "is_maximized"
  | "set_focus"
  | "unminimize"
  | "set_fullscreen"
  | "is_fullscreen"
  | "toggle_devtools"
  | "hold_close"
  | "finish_close";

export type WindowLabel = "login" | "main" | "notify" | "live";

export interface VarnikBridge {
  readonly label: string;
  /** The chat service's REST base URL of the program's configuration (read-only). */
  readonly apiBase?: string;
  /** The local gateway's default bearer token, as the program's build sets it (read-only). */
  readonly gatewayDefaultToken?: string;
  /** The page is loaded again, in a window that has been on screen, after the web process of the
   *  page before it ended: the window keeps the visibility it has. */
  readonly restored?: boolean;
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, cb: (event: NativeEvent) => void): Unlisten;
  emit(event: string, payload?: unknown): void;
  emitTo(label: string, event: string, payload?: unknown): void;
  window(op: WindowOp, args?: unknown): Promise<unknown>;
  plugin(name: string, op: string, args?: unknown): Promise<unknown>;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __VARNIK__?: VarnikBridge;
  }
}

/** The program's bridge, when the page runs inside the desktop program. */
export function nativeBridge(): VarnikBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__VARNIK__;
}

/** True inside the desktop program; false in the plain browser build. */
export function hasNativeBridge(): boolean {
  return nativeBridge() !== undefined;
}
