// The live window's stream player, served as /nodeplayer/NodePlayer.min.js: the global
// `NodePlayer`. A hidden video element is fed by a demuxer over Media Source Extensions; each
// new picture is drawn into the canvas named by `setView`. Events: "videoFrame" per drawn
// picture, "error" with a reason, "timeout" when no picture came for the set time, and
// "audioState" with whether the sound plays (the web view may refuse sound until the user
// clicks; `audioResume` is that click).

import { mediaSourceMissing, openEngine, type Engine } from "./engines";
import { frameRect, streamKind } from "./stream_address";

type Handler = (arg?: unknown) => void;
type EventName = "videoFrame" | "error" | "timeout" | "audioState";

const HIDDEN_VIDEO =
  "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none;";

function reasonOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

function videoErrorText(video: HTMLVideoElement): string {
  const error = video.error;
  const detail = error?.message ? `: ${error.message}` : "";
  if (error?.code === MediaError.MEDIA_ERR_DECODE) return `网页视图无法解码该直播流${detail}`;
  if (error?.code === MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED) {
    return `网页视图不支持该直播流的格式${detail}`;
  }
  return `视频播放出错${detail}`;
}

export default class NodePlayer {
  /** The decoder needs nothing to load ahead: the web view's own decoders do the work. */
  static load(callback: () => void): void {
    queueMicrotask(callback);
  }

  private readonly handlers = new Map<EventName, Handler[]>();
  private readonly video: HTMLVideoElement;
  private canvas: HTMLCanvasElement | undefined;
  private keepCanvasSize = false;
  private scaleMode = 1;
  private bufferMs = 1000;
  private timeoutMs = 0;
  private reconnect = false;
  private reconnectMs = 2000;
  private keepScreenOn = false;
  private wakeLock: { release(): Promise<void> } | undefined;

  private url: string | undefined;
  private engine: Engine | undefined;
  private frameRequest = 0;
  private watchdog: ReturnType<typeof setInterval> | undefined;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private lastPicture = 0;
  private lastTime = -1;
  private soundWanted = true;

  constructor() {
    this.video = document.createElement("video");
    this.video.playsInline = true;
    this.video.setAttribute("style", HIDDEN_VIDEO);
    this.video.setAttribute("aria-hidden", "true");
    // errors of the element count only while a demuxer feeds it (not those of taking it down)
    this.video.addEventListener("error", () => {
      if (this.engine) this.fail(videoErrorText(this.video));
    });
    this.video.addEventListener("canplay", () => this.play());
    document.body.appendChild(this.video);
  }

  setView(canvasId: string, keepCanvasSize: boolean): void {
    const element = document.getElementById(canvasId);
    this.canvas = element instanceof HTMLCanvasElement ? element : undefined;
    this.keepCanvasSize = keepCanvasSize;
  }

  setScaleMode(mode: number): void {
    this.scaleMode = mode;
  }

  setBufferTime(ms: number): void {
    this.bufferMs = ms;
  }

  setKeepScreenOn(): void {
    this.keepScreenOn = true;
  }

  /** Seconds without a new picture before "timeout"; 0 never times out. */
  setTimeout(seconds: number): void {
    this.timeoutMs = seconds * 1000;
  }

  /** After an error or a time-out, connects again every `intervalSeconds` while started. */
  setAutoReconnect(enabled: boolean, intervalSeconds: number): void {
    this.reconnect = enabled;
    this.reconnectMs = Math.max(0.1, intervalSeconds) * 1000;
  }

  on(event: EventName, handler: Handler): void {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
  }

  start(url: string): void {
    this.stop();
    this.url = url;
    this.connect();
    if (this.keepScreenOn) this.holdScreen();
  }

  stop(): void {
    this.url = undefined;
    clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.disconnect();
    void this.wakeLock?.release().catch(() => {});
    this.wakeLock = undefined;
  }

  clearView(): void {
    const context = this.canvas?.getContext("2d");
    if (this.canvas && context) context.clearRect(0, 0, this.canvas.width, this.canvas.height);
  }

  release(clearView: boolean): void {
    this.stop();
    if (clearView) this.clearView();
    this.video.remove();
    this.handlers.clear();
    this.canvas = undefined;
  }

  audioResume(): void {
    this.soundWanted = true;
    this.video.muted = false;
    this.video.play().then(
      () => this.emit("audioState", true),
      () => {
        this.video.muted = true;
        this.emit("audioState", false);
        void this.video.play().catch(() => {});
      },
    );
  }

  private emit(event: EventName, arg?: unknown): void {
    for (const handler of this.handlers.get(event) ?? []) handler(arg);
  }

  private connect(): void {
    const url = this.url;
    if (url === undefined) return;
    const choice = streamKind(url);
    if ("unsupported" in choice) {
      this.fail(choice.unsupported, false);
      return;
    }
    const missing = mediaSourceMissing();
    if (missing) {
      this.fail(missing, false);
      return;
    }
    this.lastPicture = performance.now();
    this.lastTime = -1;
    try {
      this.engine = openEngine(choice.kind, url, this.video, this.bufferMs, {
        failed: (reason) => this.fail(reason),
        ended: () => this.fail("直播流已结束"),
      });
    } catch (error) {
      this.fail(reasonOf(error));
      return;
    }
    this.frameRequest = requestAnimationFrame(this.drawLoop);
    if (this.timeoutMs > 0) this.watchdog = setInterval(this.checkTimeout, 500);
  }

  private disconnect(): void {
    cancelAnimationFrame(this.frameRequest);
    clearInterval(this.watchdog);
    this.watchdog = undefined;
    const engine = this.engine;
    this.engine = undefined;
    try {
      engine?.destroy();
    } catch {
      // a demuxer that fails to shut down leaves nothing that the next one needs
    }
    this.video.removeAttribute("src");
    this.video.load();
  }

  /** Ends this connection, says why, and tries again later when asked to. */
  private fail(reason: string, retryable = true): void {
    if (this.url === undefined || this.retryTimer !== undefined) return;
    this.disconnect();
    this.emit("error", reason);
    this.scheduleReconnect(retryable);
  }

  private scheduleReconnect(retryable: boolean): void {
    if (!this.reconnect || !retryable || this.url === undefined) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      this.connect();
    }, this.reconnectMs);
  }

  private readonly checkTimeout = () => {
    if (this.url === undefined || this.retryTimer !== undefined) return;
    if (performance.now() - this.lastPicture < this.timeoutMs) return;
    this.disconnect();
    this.emit("timeout");
    this.scheduleReconnect(true);
  };

  private play(): void {
    this.video.muted = !this.soundWanted;
    this.video.play().then(
      () => this.emit("audioState", !this.video.muted),
      (error: unknown) => {
        // The web view allows sound only after a click: play without it and say so.
        if (
          error instanceof DOMException &&
          error.name === "NotAllowedError" &&
          !this.video.muted
        ) {
          this.soundWanted = false;
          this.video.muted = true;
          this.emit("audioState", false);
          void this.video.play().catch((again: unknown) => this.fail(reasonOf(again)));
          return;
        }
        this.fail(reasonOf(error));
      },
    );
  }

  private readonly drawLoop = () => {
    this.frameRequest = requestAnimationFrame(this.drawLoop);
    const video = this.video;
    if (video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA || video.videoWidth === 0) return;
    if (video.currentTime === this.lastTime) return;
    this.lastTime = video.currentTime;
    this.lastPicture = performance.now();
    this.draw();
    this.emit("videoFrame");
  };

  private draw(): void {
    const canvas = this.canvas;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    if (!this.keepCanvasSize) {
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
      const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
    }
    const frame = { width: this.video.videoWidth, height: this.video.videoHeight };
    const rect = frameRect(this.scaleMode, frame, canvas);
    context.fillStyle = "#000";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(this.video, rect.x, rect.y, rect.width, rect.height);
  }

  private holdScreen(): void {
    const wakeLock = (
      navigator as Navigator & {
        wakeLock?: { request(type: "screen"): Promise<{ release(): Promise<void> }> };
      }
    ).wakeLock;
    wakeLock
      ?.request("screen")
      .then((lock) => {
        if (this.url === undefined) void lock.release().catch(() => {});
        else this.wakeLock = lock;
      })
      .catch(() => {
        // the screen may still dim where the web view offers no wake lock
      });
  }
}
