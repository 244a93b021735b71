// The REST calls the data sources make: through the REST client, and the two "direct" calls
// through the page's own HTTP stack with the same base and headers. Answers arrive already
// unwrapped from their `data` member and read without loss.

import type { APIClient, QueryParams } from "../../api";
import { isRecord, stringifyJSON } from "../../lib/json";

export interface RestClient {
  get<T = unknown>(path: string, opts?: { param?: QueryParams }): Promise<T>;
  post<T = unknown>(path: string, body?: unknown): Promise<T>;
  put<T = unknown>(path: string, body?: unknown): Promise<T>;
  delete<T = unknown>(path: string, opts?: { param?: QueryParams; data?: unknown }): Promise<T>;
}

/** The direct calls: a DELETE with a JSON body and a POST. */
export interface DirectClient {
  deleteWithBody(path: string, body: unknown): Promise<void>;
  post(path: string, body: unknown): Promise<void>;
}

/** The direct stack of the REST client; bodies are written without loss (64-bit ids). */
export function directClient(api: APIClient): DirectClient {
  const send = async (method: "DELETE" | "POST", url: string, body: unknown) => {
    const direct = await api.direct();
    await direct.request({
      method,
      url,
      data: stringifyJSON(body),
      headers: { "Content-Type": "application/json" },
    });
  };
  return {
    deleteWithBody: (path, body) => send("DELETE", path, body),
    post: (path, body) => send("POST", path, body),
  };
}

export function asList(answer: unknown): Record<string, unknown>[] {
  return Array.isArray(answer) ? answer.filter(isRecord) : [];
}

export function asRecord(answer: unknown): Record<string, unknown> {
  return isRecord(answer) ? answer : {};
}

/** The current time in whole seconds. */
export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}
