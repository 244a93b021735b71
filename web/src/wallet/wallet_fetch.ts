// The payment API's client: requests go out through the authenticated fetch (the native proxy
// in the program), answers come in the payment envelope {success, result, error}. A failure
// rejects with a `WalletError` whose message is already the text to show. A 401 is only
// reported: the wallet never signs the user out.

import { authFetch, queryString, type AuthFetchInit, type AuthResponse } from "../api";
import { isRecord, parseJSON, stringifyJSON } from "../lib/json";
import { translateWalletError } from "./wallet_error";

export class WalletError extends Error {
  override name = "WalletError";
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
  }
}

export interface WalletFetchOptions {
  method?: "GET" | "POST" | "PUT" | "DELETE";
  params?: Record<string, unknown>;
  body?: unknown;
}

export type WalletTransport = (path: string, init: AuthFetchInit) => Promise<AuthResponse>;

export interface WalletFetchDeps {
  transport: WalletTransport;
  warn(message: string): void;
}

const defaultDeps: WalletFetchDeps = {
  transport: (path, init) => authFetch(path, init),
  warn: (message) => console.warn(message),
};

const text = (v: unknown): string | undefined => (typeof v === "string" && v ? v : undefined);

function failure(code: unknown, message: string | undefined): WalletError {
  const c = text(code);
  return new WalletError(translateWalletError(c, message), c);
}

export async function walletFetch<T = unknown>(
  path: string,
  options: WalletFetchOptions = {},
  deps: WalletFetchDeps = defaultDeps,
): Promise<T> {
  const method = options.method ?? "GET";
  const query = options.params ? queryString(options.params) : "";
  const init: AuthFetchInit = { method };
  if ((method === "POST" || method === "PUT") && options.body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = stringifyJSON(options.body);
  }
  let response: AuthResponse;
  try {
    response = await deps.transport(query ? `${path}?${query}` : path, init);
  } catch (error) {
    throw failure(undefined, error instanceof Error ? error.message : undefined);
  }
  if (response.status === 401) deps.warn("[WalletAPI] Unauthorized - token may be invalid");
  const bodyText = await response.text();
  const parsed = bodyText ? parseJSON(bodyText) : undefined;
  const json = parsed?.ok ? parsed.value : undefined;
  if (!response.ok) {
    const error = isRecord(json) && isRecord(json.error) ? json.error : undefined;
    const message =
      text(error?.message) ??
      (isRecord(json) ? text(json.message) : undefined) ??
      `Wallet API error: ${response.status}`;
    throw failure(error?.code, message);
  }
  if (!bodyText) return undefined as T;
  if (!parsed?.ok) throw failure(undefined, `Wallet API error: ${response.status}`);
  if (isRecord(json) && "result" in json) {
    if (json.success === false) {
      const error = isRecord(json.error) ? json.error : {};
      throw failure(error.code, text(error.message));
    }
    return json.result as T;
  }
  return json as T;
}

/** The text of a failed wallet call (already user-facing), or the fallback when it has none. */
export function failureText(error: unknown, fallback: string): string {
  return (error instanceof Error && error.message) || fallback;
}
