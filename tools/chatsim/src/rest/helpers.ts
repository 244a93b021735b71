// Small readers of request bodies and queries shared by the route modules.

import type { Request } from "../http/router.ts";

export type Body = Record<string, unknown>;

export function bodyOf<U>(req: Request<U>): Body {
  return req.body !== null && typeof req.body === "object" && !Array.isArray(req.body)
    ? (req.body as Body)
    : {};
}

export function str(v: unknown, fallback = ""): string {
  if (typeof v === "string") return v;
  if (typeof v === "number" || typeof v === "bigint") return String(v);
  return fallback;
}

export function int(v: unknown, fallback = 0): number {
  const n = typeof v === "string" ? Number(v) : v;
  return typeof n === "number" && Number.isFinite(n) ? Math.trunc(n) : fallback;
}

export function strList(v: unknown): string[] {
  return Array.isArray(v) ? v.map((x) => str(x)).filter((x) => x !== "") : [];
}
