// The one error type of REST calls: the HTTP status (0 when there was no answer) and the text
// to show.

import { isRecord, parseJSON } from "../lib/json";

export class APIError extends Error {
  override readonly name = "APIError";

  constructor(
    readonly status: number,
    readonly msg: string,
    readonly url?: string,
    readonly method?: string,
    override readonly cause?: unknown,
  ) {
    super(`[API ${status}]${url ? ` ${method ?? ""} ${url}` : ""}: ${msg}`);
  }
}

/** The service's own text of a failure (`msg`, else `message`, of a JSON body), else `fallback`. */
export function failureText(body: string, fallback: string): string {
  const parsed = body ? parseJSON(body) : undefined;
  const obj = parsed?.ok && isRecord(parsed.value) ? parsed.value : {};
  for (const key of ["msg", "message"]) {
    const v = obj[key];
    if (typeof v === "string" && v) return v;
  }
  return fallback;
}

/** The text of a thrown value, else `fallback`. */
export function errorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}
