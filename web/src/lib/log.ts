// Diagnostic lines: a tag naming the area first. Callers never pass tokens or CONNECT packets.

export interface Logger {
  info(...parts: unknown[]): void;
  warn(...parts: unknown[]): void;
  error(...parts: unknown[]): void;
}

export function consoleLogger(tag: string): Logger {
  return {
    info: (...parts) => console.info(tag, ...parts),
    warn: (...parts) => console.warn(tag, ...parts),
    error: (...parts) => console.error(tag, ...parts),
  };
}

export const silentLogger: Logger = { info: () => {}, warn: () => {}, error: () => {} };
