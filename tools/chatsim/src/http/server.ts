// The one loopback listener: REST under /v1/, the control API under /__sim/, the IM WebSocket
// on /im. Route faults (fail the next N calls, slow a route) are applied here.

import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer } from "ws";
import { log } from "../log.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";
import { serveMedia, watchOverWebSocket } from "./live_serving.ts";
import { serveWebPage } from "./web_pages.ts";
import { parseJsonLossless, toJson } from "./json.ts";
import { fail, type Answer, type Router } from "./router.ts";

const MAX_BODY = 64 * 1024 * 1024;

function readBody(req: IncomingMessage): Promise<Buffer | undefined> {
  return new Promise((resolve) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        resolve(undefined);
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", () => resolve(undefined));
  });
}

/** Sends the answer; when `held` is given, its head goes at once and its body once that ends. */
function send(res: ServerResponse, answer: Answer, held?: Promise<void>): void {
  if (res.writableEnded || res.destroyed) return;
  const headers: Record<string, string> = { ...(answer.headers ?? {}) };
  let body: Buffer;
  if (answer.body !== undefined) {
    body = answer.body;
    headers["Content-Type"] = answer.contentType ?? "application/octet-stream";
  } else {
    body = Buffer.from(toJson(answer.json ?? {}), "utf8");
    headers["Content-Type"] = "application/json; charset=utf-8";
  }
  headers["Content-Length"] = String(body.length);
  res.writeHead(answer.status, headers);
  if (held) {
    res.flushHeaders();
    void held.then(() => {
      if (!res.destroyed) res.end(body);
    });
    return;
  }
  res.end(body);
}

const sleep = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve) => {
    const t = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => {
      clearTimeout(t);
      resolve();
    });
  });

export interface Routers {
  rest: Router<User>;
  control: Router<User>;
}

export function startServer(sim: Sim, routers: Routers, port: number): Promise<Server> {
  const server = createServer((req, res) => {
    void handle(sim, routers, req, res).catch((error: unknown) => {
      log.warn("request failed", { url: req.url ?? "", error: String(error) });
      send(res, fail(500, "服务器内部错误"));
    });
  });
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_BODY });
  server.on("upgrade", (req, socket, head) => {
    const path = (req.url ?? "").split("?")[0] ?? "";
    if (path.startsWith("/live/")) {
      wss.handleUpgrade(req, socket, head, (ws) => watchOverWebSocket(sim, path.slice(1), ws));
      return;
    }
    if (path !== "/im") {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => sim.hub.accept(ws));
  });
  server.on("close", () => wss.close());
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const address = server.address() as AddressInfo;
      sim.origin = `http://127.0.0.1:${address.port}`;
      resolve(server);
    });
  });
}

async function handle(
  sim: Sim,
  routers: Routers,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<void> {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  const method = (req.method ?? "GET").toUpperCase();
  // only the REST API is open to pages of other origins (the app's direct calls); the control
  // API is for local test programs
  if (url.pathname.startsWith("/v1/")) res.setHeader("Access-Control-Allow-Origin", "*");
  if (method === "OPTIONS") {
    send(res, {
      status: 204,
      body: Buffer.alloc(0),
      headers: {
        "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": "token, content-type",
      },
    });
    return;
  }
  if (serveMedia(sim, url.pathname.slice(1), req, res)) return;
  if (serveWebPage(url.pathname.slice(1), req, res)) return;
  let router: Router<User>;
  let path: string;
  const isRest = url.pathname.startsWith("/v1/");
  if (isRest) {
    router = routers.rest;
    path = url.pathname.slice(4);
  } else if (url.pathname.startsWith("/__sim/")) {
    router = routers.control;
    path = url.pathname.slice(7);
  } else {
    send(res, fail(404, "请求地址没有找到"));
    return;
  }
  path = path.replace(/\/{2,}/g, "/").replace(/^\//, "");
  const found = router.match(method, path);
  if (!found) {
    log.warn("no such route", { method, path: url.pathname });
    send(res, fail(404, "请求地址没有找到"));
    return;
  }
  const raw = await readBody(req);
  if (raw === undefined) {
    send(res, fail(413, "请求体太大"));
    return;
  }
  const abort = new AbortController();
  res.on("close", () => abort.abort());
  let body: unknown = {};
  const type = String(req.headers["content-type"] ?? "");
  if (raw.length > 0 && !type.startsWith("multipart/")) {
    try {
      body = parseJsonLossless(raw.toString("utf8"));
    } catch {
      if (type.includes("json")) {
        log.warn("body is not JSON", { method, path });
        send(res, fail(400, "请求参数错误"));
        return;
      }
    }
  }
  if (isRest) {
    const delay = sim.faults.delayOf(method, path, found.route.pattern);
    if (delay > 0) await sleep(delay, abort.signal);
    const token = req.headers.token;
    const hasToken = typeof token === "string" && token !== "";
    const failure = sim.faults.takeFailure(method, path, found.route.pattern, hasToken);
    if (failure) {
      send(res, fail(failure.status ?? 500, failure.msg ?? "模拟的服务错误"));
      return;
    }
  }
  let user: User | undefined;
  if (isRest && !found.route.open) {
    const token = req.headers.token;
    user = sim.world.userByToken(typeof token === "string" ? token : undefined);
    if (!user) {
      log.warn("unknown token", { method, path });
      send(res, fail(401, "未授权"));
      return;
    }
  }
  const answer = await found.route.handler({
    method,
    path,
    params: found.params,
    query: url.searchParams,
    headers: req.headers,
    rawBody: raw,
    body,
    user: user as User,
    signal: abort.signal,
  });
  const late = isRest ? sim.faults.delayOf(method, path, found.route.pattern, true) : 0;
  send(res, answer, late > 0 ? sleep(late, abort.signal) : undefined);
}
