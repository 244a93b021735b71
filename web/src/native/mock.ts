// An in-memory stand-in for the program's bridge: used by tests and by the plain browser build.
// Command, window and plug-in answers are scriptable; every call is recorded in order.

import type { NativeEvent, Unlisten, VarnikBridge, WindowOp } from "./bridge";
import { fileSrcUrl } from "./file_src";

export type MockCall =
  | { kind: "invoke"; cmd: string; args: unknown }
  | { kind: "window"; op: WindowOp; args: unknown }
  | { kind: "plugin"; plugin: string; op: string; args: unknown }
  | { kind: "emit"; event: string; payload: unknown; target?: string };

/**
 * Answers one call. A returned value (or a promise of one) resolves the call; a thrown error or
 * rejected promise rejects it with the error's text, as the program rejects with a string.
 */
export type MockHandler = (args: unknown) => unknown;

/** Handlers of one plug-in, by operation name. */
export type MockPluginHandlers = Record<string, MockHandler>;

function rejectionText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

async function answer(handler: MockHandler, args: unknown): Promise<unknown> {
  try {
    return await handler(args);
  } catch (error) {
    throw rejectionText(error);
  }
}

export class MockNative {
  readonly calls: MockCall[] = [];
  readonly bridge: VarnikBridge;

  private readonly commands = new Map<string, MockHandler>();
  private readonly windowOps = new Map<string, MockHandler>();
  private readonly plugins = new Map<string, Map<string, MockHandler>>();
  private readonly listeners = new Map<string, Set<(event: NativeEvent) => void>>();

  constructor(
    readonly label: string = "login",
    readonly apiBase?: string,
  ) {
    this.bridge = {
      label,
      apiBase,
      invoke: (cmd, args) => this.invoke(cmd, args),
      listen: (event, cb) => this.listen(event, cb),
      emit: (event, payload) => this.emit(event, payload),
      emitTo: (target, event, payload) => this.emitTo(target, event, payload),
      window: (op, args) => this.windowOp(op, args),
      plugin: (name, op, args) => this.plugin(name, op, args),
      convertFileSrc: fileSrcUrl,
    };
  }

  /** Scripts the answer of a command. */
  onInvoke(cmd: string, handler: MockHandler): this {
    this.commands.set(cmd, handler);
    return this;
  }

  /** Scripts the answer of a window operation (unscripted operations answer null). */
  onWindow(op: WindowOp, handler: MockHandler): this {
    this.windowOps.set(op, handler);
    return this;
  }

  /** Adds (or replaces) the handlers of a plug-in's operations. */
  onPlugin(name: string, handlers: MockPluginHandlers): this {
    const ops = this.plugins.get(name) ?? new Map<string, MockHandler>();
    for (const [op, handler] of Object.entries(handlers)) ops.set(op, handler);
    this.plugins.set(name, ops);
    return this;
  }

  /** Delivers an event to this window's listeners, as the program would. */
  deliver(event: string, payload: unknown = null): void {
    for (const cb of [...(this.listeners.get(event) ?? [])]) cb({ event, payload });
  }

  /** The number of listeners currently attached to `event`. */
  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** The recorded calls of one kind. */
  callsOf<K extends MockCall["kind"]>(kind: K): Extract<MockCall, { kind: K }>[] {
    return this.calls.filter((call): call is Extract<MockCall, { kind: K }> => call.kind === kind);
  }

  private invoke(cmd: string, args: unknown): Promise<unknown> {
    this.calls.push({ kind: "invoke", cmd, args: args ?? {} });
    const handler = this.commands.get(cmd);
    if (!handler) return Promise.reject(`command ${cmd} not found`);
    return answer(handler, args ?? {});
  }

  private windowOp(op: WindowOp, args: unknown): Promise<unknown> {
    this.calls.push({ kind: "window", op, args: args ?? {} });
    return answer(this.windowOps.get(op) ?? (() => null), args ?? {});
  }

  private plugin(name: string, op: string, args: unknown): Promise<unknown> {
    this.calls.push({ kind: "plugin", plugin: name, op, args: args ?? {} });
    const handler = this.plugins.get(name)?.get(op);
    if (!handler) return Promise.reject(`${name}.${op} not allowed on window ${this.label}`);
    return answer(handler, args ?? {});
  }

  private listen(event: string, cb: (event: NativeEvent) => void): Unlisten {
    const set = this.listeners.get(event) ?? new Set();
    set.add(cb);
    this.listeners.set(event, set);
    return () => {
      set.delete(cb);
    };
  }

  private emit(event: string, payload: unknown): void {
    this.calls.push({ kind: "emit", event, payload: payload ?? null });
    this.deliver(event, payload ?? null);
  }

  private emitTo(target: string, event: string, payload: unknown): void {
    this.calls.push({ kind: "emit", event, payload: payload ?? null, target });
    if (target === this.label) this.deliver(event, payload ?? null);
  }
}

/**
 * Puts a fresh mock in place of the program's bridge (tests). The returned function takes it
 * away again.
 */
export function installMockNative(label = "login"): { mock: MockNative; uninstall: () => void } {
  const mock = new MockNative(label);
  window.__VARNIK__ = mock.bridge;
  return {
    mock,
    uninstall: () => {
      if (window.__VARNIK__ === mock.bridge) delete window.__VARNIK__;
    },
  };
}
