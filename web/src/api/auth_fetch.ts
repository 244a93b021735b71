// The authenticated fetch of the rooms and wallet calls: the base address without its trailing
// "/", then the path; the caller's headers plus `token`. Inside the program the request goes
// through the native `proxy_http_request` command. The status is not judged here.

import { parseJSON } from "../lib/json";
import { fail, type Result } from "../lib/result";
import { hasNativeBridge } from "../native/bridge";
import { invoke } from "../native/index";
import { APIClient } from "./api_client";

export interface AuthFetchInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

/** An answer with its status and body text; `json()` parses without loss. */
export class AuthResponse {
  constructor(
    readonly status: number,
    private readonly bodyText: string,
  ) {}

  get ok(): boolean {
    return this.status >= 200 && this.status < 300;
  }

  async text(): Promise<string> {
    return this.bodyText;
  }

  async json(): Promise<unknown> {
    const parsed = this.parsed();
    if (!parsed.ok) throw new SyntaxError(parsed.error);
    return parsed.value;
  }

  parsed(): Result<unknown> {
    return this.bodyText ? parseJSON(this.bodyText) : fail("empty body");
  }
}

interface ProxyAnswer {
  status: number;
  body: string;
}

export type ProxyRequest = (args: {
  url: string;
  method: string;
  headers: string;
  body: string;
}) => Promise<ProxyAnswer>;

const nativeProxy: ProxyRequest = (args) => invoke<ProxyAnswer>("proxy_http_request", args);

export async function authFetch(
  path: string,
  init: AuthFetchInit = {},
  client: APIClient = APIClient.shared,
  proxy: ProxyRequest | undefined = hasNativeBridge() ? nativeProxy : undefined,
): Promise<AuthResponse> {
  const url = client.baseURL().replace(/\/$/, "") + path;
  const headers: Record<string, string> = { ...(init.headers ?? {}) };
  const token = client.token();
  // decided by where the request really goes, resolved against the page
  if (token && client.isServiceAddress(url)) headers.token = token;
  const method = init.method ?? "GET";
  if (proxy) {
    const answer = await proxy({
      url,
      method,
      headers: JSON.stringify(headers),
      body: init.body ?? "",
    });
    return new AuthResponse(answer.status, answer.body ?? "");
  }
  const answer = await fetch(url, { method, headers, body: init.body });
  return new AuthResponse(answer.status, await answer.text());
}
