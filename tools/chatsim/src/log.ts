// The simulator's diagnostic lines, on standard error so that standard output keeps its one
// start line. Tokens are never written.

const verbose = process.env.CHATSIM_LOG === "debug";

export const log = {
  info(message: string, details: Record<string, unknown> = {}): void {
    if (verbose) write("info", message, details);
  },
  warn(message: string, details: Record<string, unknown> = {}): void {
    write("warn", message, details);
  },
};

function write(level: string, message: string, details: Record<string, unknown>): void {
  const pairs = Object.entries(details)
    .map(([k, v]) => `${k}=${typeof v === "string" ? JSON.stringify(v) : String(v)}`)
    .join(" ");
  process.stderr.write(`[chatsim] ${level} ${message}${pairs ? " " + pairs : ""}\n`);
}
