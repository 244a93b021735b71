// The demuxers that feed a video element through Media Source Extensions: mpegts.js for FLV
// and MPEG-TS over HTTP or WebSocket, hls.js for HLS.

// the light build: no subtitles, alternate audio or DRM, which a live window does not use
import Hls from "hls.js/light";
import mpegts from "mpegts.js";
import type { StreamKind } from "./stream_address";

export interface Engine {
  destroy(): void;
}

export interface EngineEvents {
  /** The stream cannot go on; `reason` says why. */
  failed(reason: string): void;
  /** The server ended a live stream. */
  ended(): void;
}

export function mediaSourceMissing(): string | undefined {
  const page = window as unknown as { MediaSource?: unknown; ManagedMediaSource?: unknown };
  if (page.MediaSource || page.ManagedMediaSource) return undefined;
  return "此网页视图不支持 Media Source Extensions，无法播放直播流";
}

function mpegtsEngine(
  kind: "flv" | "mpegts",
  url: string,
  video: HTMLVideoElement,
  bufferMs: number,
  events: EngineEvents,
): Engine {
  const buffer = Math.max(0.2, bufferMs / 1000);
  const player = mpegts.createPlayer(
    { type: kind, isLive: true, url },
    {
      enableWorker: false,
      enableStashBuffer: false,
      lazyLoad: false,
      liveBufferLatencyChasing: true,
      liveBufferLatencyMinRemain: buffer,
      liveBufferLatencyMaxLatency: buffer * 3,
    },
  );
  player.on(mpegts.Events.ERROR, (type: string, detail: string, info?: { msg?: string }) => {
    events.failed(`${type}: ${detail}${info?.msg ? ` (${info.msg})` : ""}`);
  });
  player.on(mpegts.Events.LOADING_COMPLETE, () => events.ended());
  player.attachMediaElement(video);
  player.load();
  return {
    destroy: () => {
      player.pause();
      player.unload();
      player.detachMediaElement();
      player.destroy();
    },
  };
}

function hlsEngine(
  url: string,
  video: HTMLVideoElement,
  bufferMs: number,
  events: EngineEvents,
): Engine {
  const buffer = Math.max(1, bufferMs / 1000);
  const hls = new Hls({
    enableWorker: true,
    lowLatencyMode: true,
    liveSyncDuration: buffer,
    liveMaxLatencyDuration: buffer * 4,
  });
  hls.on(Hls.Events.ERROR, (_event, data) => {
    if (data.fatal) events.failed(`${data.type}: ${data.details}`);
  });
  hls.on(Hls.Events.BUFFER_EOS, () => events.ended());
  hls.loadSource(url);
  hls.attachMedia(video);
  return { destroy: () => hls.destroy() };
}

export function openEngine(
  kind: StreamKind,
  url: string,
  video: HTMLVideoElement,
  bufferMs: number,
  events: EngineEvents,
): Engine {
  if (kind === "hls") {
    if (!Hls.isSupported()) throw new Error("此网页视图无法用 hls.js 播放 HLS 直播流");
    return hlsEngine(url, video, bufferMs, events);
  }
  return mpegtsEngine(kind, url, video, bufferMs, events);
}
