// The page side of the platform layer: commands, events, window operations, plug-ins and
// local-file URLs. Inside the program these go to `window.__VARNIK__`; in the plain browser
// build they go to an in-memory mock.

import type { NativeEvent, Unlisten, VarnikBridge, WindowOp } from "./bridge";
import { nativeBridge } from "./bridge";
import { browserFallback } from "./browser_fallback";
import { closeRequests, type CloseHandler } from "./close_requests";

export type { NativeEvent, Unlisten, VarnikBridge, WindowLabel, WindowOp } from "./bridge";
export { hasNativeBridge } from "./bridge";

function bridge(): VarnikBridge {
  return nativeBridge() ?? browserFallback().bridge;
}

/** Runs a command of the program's command table; rejects with its error text (a string). */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().invoke(cmd, args ?? {}) as Promise<T>;
}

/** Calls `cb` for each `event` delivered to this window until the returned function is called. */
export function listen<T = unknown>(event: string, cb: (event: NativeEvent<T>) => void): Unlisten {
  return bridge().listen(event, cb as (event: NativeEvent) => void);
}

/** Sends an event to every window. */
export function emit(event: string, payload?: unknown): void {
  bridge().emit(event, payload ?? null);
}

/** Sends an event to the windows with `label`. */
export function emitTo(label: string, event: string, payload?: unknown): void {
  bridge().emitTo(label, event, payload ?? null);
}

/** Calls a plug-in operation; refused unless this window's capability grants `<name>:<op>`. */
export function plugin<T = unknown>(name: string, op: string, args?: unknown): Promise<T> {
  return bridge().plugin(name, op, args ?? {}) as Promise<T>;
}

/** The URL under which the local-file scheme serves `path`. */
export function convertFileSrc(path: string): string {
  return bridge().convertFileSrc(path);
}

/** This window's label (`login`, `main`, `notify`, `live`). */
export function windowLabel(): string {
  return bridge().label;
}

/** The chat service's REST base URL that the program is configured with, when it says one. */
export function nativeApiBase(): string | undefined {
  const base = bridge().apiBase;
  return typeof base === "string" && base ? base : undefined;
}

/** The local gateway's default bearer token as the program's build sets it; empty outside it. */
export function nativeGatewayDefaultToken(): string {
  const token = nativeBridge()?.gatewayDefaultToken;
  return typeof token === "string" ? token : "";
}

/** Whether this page replaces one whose web process ended, in a window that has been on screen
 *  (the window is then left as it is: the page does not show it itself). */
export function pageRestored(): boolean {
  return nativeBridge()?.restored === true;
}

function windowOp<T = null>(op: WindowOp, args?: unknown): Promise<T> {
  return bridge().window(op, args ?? {}) as Promise<T>;
}

const onCloseRequested = closeRequests({ listen, windowOp });

/** Operations on the calling window. */
export const currentWindow = {
  show: () => windowOp("show"),
  hide: () => windowOp("hide"),
  close: () => windowOp("close"),
  minimize: () => windowOp("minimize"),
  maximize: () => windowOp("maximize"),
  unmaximize: () => windowOp("unmaximize"),
  startDragging: () => windowOp("start_dragging"),
  isMaximized: () => windowOp<boolean>("is_maximized"),
  setFocus: () => windowOp("set_focus"),
  unminimize: () => windowOp("unminimize"),
  setFullscreen: (fullscreen: boolean) => windowOp("set_fullscreen", { fullscreen }),
  isFullscreen: () => windowOp<boolean>("is_fullscreen"),
  toggleDevtools: () => windowOp("toggle_devtools"),
  /** Runs `handler` to its end whenever the window is asked to close, before it closes. */
  onCloseRequested: (handler: CloseHandler): Unlisten => onCloseRequested(handler),
} as const;
