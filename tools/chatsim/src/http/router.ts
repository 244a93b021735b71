// A small method + path router: patterns like `groups/:no/members/:uid` (a last `*` takes the rest),
// handlers that answer values (a thrown error becomes a 500 answer in the server).

import type { IncomingHttpHeaders } from "node:http";

export interface Answer {
  status: number;
  /** A JSON value (bigints allowed), or raw bytes with their content type. */
  json?: unknown;
  body?: Buffer;
  contentType?: string;
  headers?: Record<string, string>;
}

export interface Request<U> {
  method: string;
  /** The path below the router's prefix, without leading "/". */
  path: string;
  params: Record<string, string>;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  rawBody: Buffer;
  /** The parsed JSON body ({} when empty or not JSON). */
  body: unknown;
  /** The signed-in user of the `token` header, when the route needs one. */
  user: U;
  /** Aborted when the client goes away (long polls end early). */
  signal: AbortSignal;
}

export type Handler<U> = (req: Request<U>) => Answer | Promise<Answer>;

interface Route<U> {
  method: string;
  pattern: string;
  parts: string[];
  open: boolean;
  handler: Handler<U>;
}

export const ok = (json: unknown = {}): Answer => ({ status: 200, json });
export const fail = (status: number, msg: string): Answer => ({ status, json: { status, msg } });

export class Router<U> {
  private readonly routes: Route<U>[] = [];

  /** A route that needs a signed-in user. */
  on(method: string, pattern: string, handler: Handler<U>): this {
    return this.add(method, pattern, handler, false);
  }

  /** A route that anyone may call (sign-in, images). */
  open(method: string, pattern: string, handler: Handler<U>): this {
    return this.add(method, pattern, handler, true);
  }

  private add(method: string, pattern: string, handler: Handler<U>, open: boolean): this {
    const clean = pattern.replace(/^\//, "");
    this.routes.push({ method, pattern: clean, parts: clean.split("/"), open, handler });
    return this;
  }

  match(
    method: string,
    path: string,
  ):
    | {
        route: { pattern: string; open: boolean; handler: Handler<U> };
        params: Record<string, string>;
      }
    | undefined {
    const parts = path.replace(/^\/+/, "").replace(/\/+$/, "").split("/");
    for (const route of this.routes) {
      const wildcard = route.parts.at(-1) === "*";
      if (route.method !== method) continue;
      if (wildcard ? parts.length < route.parts.length : route.parts.length !== parts.length)
        continue;
      const params: Record<string, string> = {};
      let matched = true;
      for (let i = 0; i < parts.length; i++) {
        const want = route.parts[i] as string;
        const got = parts[i] as string;
        if (want === "*") {
          params["*"] = parts.slice(i).join("/");
          break;
        }
        if (want.startsWith(":")) {
          if (got === "") {
            matched = false;
            break;
          }
          try {
            params[want.slice(1)] = decodeURIComponent(got);
          } catch {
            matched = false;
            break;
          }
        } else if (want !== got) {
          matched = false;
          break;
        }
      }
      if (matched) return { route, params };
    }
    return undefined;
  }

  /** Every method/path pair, for the README and the state dump. */
  list(): string[] {
    return this.routes.map((r) => `${r.method} ${r.pattern}`);
  }
}
