// Which demuxer a live address needs, and where a frame goes on the canvas.

export type StreamKind = "flv" | "mpegts" | "hls";

export type StreamChoice = { kind: StreamKind } | { unsupported: string };

/** HLS for .m3u8, MPEG-TS for .ts/.m2ts/.mts, FLV for every other http(s) or ws(s) address. */
export function streamKind(url: string): StreamChoice {
  let address: URL;
  try {
    address = new URL(url);
  } catch {
    return { unsupported: `无法识别的直播地址: ${url}` };
  }
  if (!["http:", "https:", "ws:", "wss:"].includes(address.protocol)) {
    return { unsupported: `不支持的直播协议: ${address.protocol.replace(/:$/, "")}` };
  }
  const path = address.pathname.toLowerCase();
  if (path.endsWith(".m3u8")) {
    return address.protocol.startsWith("ws")
      ? { unsupported: "HLS 不能经 WebSocket 播放" }
      : { kind: "hls" };
  }
  if (/\.(ts|m2ts|mts)$/.test(path)) return { kind: "mpegts" };
  return { kind: "flv" };
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Scale modes: 0 fills the canvas, 1 fits the whole frame (bars), 2 covers it (cropped). */
export function frameRect(
  mode: number,
  frame: { width: number; height: number },
  canvas: { width: number; height: number },
): Rect {
  if (mode === 0 || frame.width <= 0 || frame.height <= 0) {
    return { x: 0, y: 0, width: canvas.width, height: canvas.height };
  }
  const fit = mode === 2 ? Math.max : Math.min;
  const scale = fit(canvas.width / frame.width, canvas.height / frame.height);
  const width = frame.width * scale;
  const height = frame.height * scale;
  return { x: (canvas.width - width) / 2, y: (canvas.height - height) / 2, width, height };
}
