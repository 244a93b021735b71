// Types of testing.mjs for TypeScript tests.

import type { ChildProcess } from "node:child_process";

export interface StartOptions {
  /** A fixture file path, or a fixture object written to a temporary file. */
  fixture?: string | Record<string, unknown>;
  /** Extra command-line arguments (for example ["--server-version", "3"]). */
  args?: string[];
  env?: Record<string, string>;
}

export interface RunningChatsim {
  port: number;
  /** "http://127.0.0.1:PORT" */
  origin: string;
  /** "http://127.0.0.1:PORT/v1/" */
  base: string;
  /** "ws://127.0.0.1:PORT/im" */
  wsAddr: string;
  /** A call of the control API under /__sim/; resolves with its JSON, rejects on status >= 400. */
  control(method: string, path: string, body?: unknown): Promise<any>;
  stop(): Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  process: ChildProcess;
  stderr(): string;
}

export function startChatsim(options?: StartOptions): Promise<RunningChatsim>;
