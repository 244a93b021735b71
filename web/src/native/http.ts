// The HTTP-client plug-in's `fetch`: the program makes the request (no CORS, its own cookie-less
// client) and answers with the status, final URL, headers and body. Bodies travel as base64.

import { decodeBase64Sliced, encodeBase64 } from "../lib/base64";
import { plugin } from "./index";

export type HeaderList = [name: string, value: string][];

export interface HttpRequest {
  url: string;
  method: string;
  headers?: HeaderList;
  body?: Uint8Array | string | null;
  timeoutMs?: number;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  url: string;
  headers: HeaderList;
  body: Uint8Array;
}

interface WireResponse {
  status: number;
  statusText: string;
  url: string;
  headers: HeaderList;
  body: string;
}

function encodeBody(body: Uint8Array | string | null | undefined): string | null {
  if (body === null || body === undefined) return null;
  const bytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
  return encodeBase64(bytes);
}

export async function httpFetch(request: HttpRequest): Promise<HttpResponse> {
  const args: Record<string, unknown> = {
    url: request.url,
    method: request.method,
    headers: request.headers ?? [],
    body: encodeBody(request.body),
  };
  if (request.timeoutMs !== undefined) args.timeoutMs = request.timeoutMs;
  const wire = await plugin<WireResponse>("http", "fetch", args);
  // a large body is decoded in slices, so that the page keeps painting meanwhile
  const body = await decodeBase64Sliced(wire.body ?? "");
  if (!body.ok) throw new Error("http.fetch answered a body that is not base64");
  return {
    status: wire.status,
    statusText: wire.statusText,
    url: wire.url,
    headers: wire.headers,
    body: body.value,
  };
}

/** The first value of header `name` (compared without case), or undefined. */
export function headerValue(headers: HeaderList, name: string): string | undefined {
  const wanted = name.toLowerCase();
  return headers.find(([key]) => key.toLowerCase() === wanted)?.[1];
}
