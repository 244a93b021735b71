// The live streams and the sample video on the loopback listener, outside /v1/ as a media host
// would serve them: chunked HTTP-FLV, WebSocket-FLV, and the MP4 file with byte ranges.

import type { IncomingMessage, ServerResponse } from "node:http";
import type { WebSocket } from "ws";
import { log } from "../log.ts";
import type { Sim } from "../sim.ts";

function notFound(res: ServerResponse): void {
  res.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" });
  res.end("直播未开始");
}

/** Answers GET /live/… and /media/sample.mp4; false for any other path. */
export function serveMedia(
  sim: Sim,
  path: string,
  req: IncomingMessage,
  res: ServerResponse,
): boolean {
  if (path.startsWith("live/")) {
    res.setHeader("Access-Control-Allow-Origin", "*");
    const stream = sim.live.find(path);
    if (!stream || req.method !== "GET") {
      notFound(res);
      return true;
    }
    res.writeHead(200, { "Content-Type": "video/x-flv", "Cache-Control": "no-cache" });
    const viewer = { write: (bytes: Buffer) => res.write(bytes), end: () => res.end() };
    stream.watch(viewer);
    res.on("close", () => stream.leave(viewer));
    return true;
  }
  if (path === "media/sample.mp4") {
    let bytes: Buffer;
    try {
      bytes = sim.live.sampleMp4();
    } catch (error) {
      log.warn("sample video unavailable", { error: String(error) });
      res.writeHead(503).end();
      return true;
    }
    const range = /^bytes=(\d*)-(\d*)$/.exec(String(req.headers.range ?? ""));
    const head = { "Content-Type": "video/mp4", "Accept-Ranges": "bytes" };
    if (!range || (range[1] === "" && range[2] === "")) {
      res.writeHead(200, { ...head, "Content-Length": bytes.length }).end(bytes);
      return true;
    }
    const start = range[1] === "" ? Math.max(0, bytes.length - Number(range[2])) : Number(range[1]);
    const end =
      range[1] === "" || range[2] === ""
        ? bytes.length - 1
        : Math.min(Number(range[2]), bytes.length - 1);
    if (start > end || start >= bytes.length) {
      res.writeHead(416, { "Content-Range": `bytes */${bytes.length}` }).end();
      return true;
    }
    res
      .writeHead(206, {
        ...head,
        "Content-Length": end - start + 1,
        "Content-Range": `bytes ${start}-${end}/${bytes.length}`,
      })
      .end(bytes.subarray(start, end + 1));
    return true;
  }
  return false;
}

/** A WebSocket viewer of /live/{name}.flv: the FLV bytes as binary messages. */
export function watchOverWebSocket(sim: Sim, path: string, ws: WebSocket): void {
  const stream = sim.live.find(path);
  if (!stream) {
    ws.close(1008, "no such stream");
    return;
  }
  const viewer = { write: (bytes: Buffer) => ws.send(bytes), end: () => ws.close(1000) };
  stream.watch(viewer);
  ws.on("close", () => stream.leave(viewer));
}
