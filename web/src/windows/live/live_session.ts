// The live window's playback: a file plays in the page's own video element; a stream goes
// through the stream player, created once per page, with its events turned into what the
// window shows.

import { isPlayableAddress, liveSource } from "./live_address";
import { PLAYER_LOAD_FAILED, type NodePlayerClass, type NodePlayerInstance } from "./node_player";

export const CANVAS_ID = "live-canvas";
export const NO_ADDRESS = "未配置直播地址";
export const PLAY_FAILED = "播放出错";
export const TIMED_OUT = "连接超时，请检查网络";
export const FILE_FAILED = "视频加载失败";

export type LivePhase = "loading" | "playing" | "error";

export interface LiveState {
  phase: LivePhase;
  error: string;
  soundOff: boolean;
}

/** How the address is played: not at all, in the video element, or by the stream player. */
export type LiveMode = "none" | "file" | "stream";

export function liveMode(url: string): LiveMode {
  if (!url || !isPlayableAddress(url)) return "none";
  return liveSource(url) === "file" ? "file" : "stream";
}

export function initialState(url: string): LiveState {
  if (!url) return { phase: "error", error: NO_ADDRESS, soundOff: false };
  const mode = liveMode(url);
  if (mode === "none") return { phase: "error", error: PLAY_FAILED, soundOff: false };
  return { phase: mode === "file" ? "playing" : "loading", error: "", soundOff: false };
}

function errorText(error: unknown, fallback: string): string {
  if (typeof error === "string" && error) return error;
  if (error instanceof Error && error.message) return error.message;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string" && message) return message;
  }
  return fallback;
}

export class LiveSession {
  private state: LiveState;
  private player: NodePlayerInstance | undefined;
  private closing = false;
  private readonly listeners = new Set<(state: LiveState) => void>();

  constructor(
    readonly url: string,
    private readonly loadPlayer: () => Promise<NodePlayerClass>,
  ) {
    this.state = initialState(url);
  }

  /** Calls `listener` on every change until the returned function is called. */
  subscribe = (listener: (state: LiveState) => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get current(): LiveState {
    return this.state;
  }

  get mode(): LiveMode {
    return liveMode(this.url);
  }

  /** Starts the stream; nothing for a file or an address that is not played. */
  start(): void {
    if (this.mode === "stream") void this.play();
  }

  /** The error overlay's "重试": the same player starts over. */
  retry(): void {
    if (this.mode !== "stream" || this.closing) return;
    if (this.player) {
      try {
        this.player.stop();
        this.player.clearView();
      } catch {
        // a player that cannot stop is started again all the same
      }
    }
    void this.play();
  }

  resumeAudio(): void {
    try {
      this.player?.audioResume();
    } catch {
      // the button stays away; the next audioState tells the truth
    }
    this.set({ soundOff: false });
  }

  /** The video element could not play the file. */
  fileFailed(): void {
    this.set({ phase: "error", error: FILE_FAILED });
  }

  close(): void {
    this.closing = true;
    const player = this.player;
    this.player = undefined;
    if (!player) return;
    try {
      player.stop();
      player.release(true);
    } catch {
      // the page goes away either way
    }
  }

  private async play(): Promise<void> {
    this.set({ phase: "loading", error: "" });
    try {
      const NodePlayer = await this.loadPlayer();
      if (this.closing) return;
      this.player ??= this.createPlayer(NodePlayer);
      this.player.start(this.url);
    } catch (error) {
      if (!this.closing) this.set({ phase: "error", error: errorText(error, PLAYER_LOAD_FAILED) });
    }
  }

  private createPlayer(NodePlayer: NodePlayerClass): NodePlayerInstance {
    const player = new NodePlayer();
    player.setView(CANVAS_ID, false);
    player.setScaleMode(1);
    player.setBufferTime(1000);
    player.setKeepScreenOn();
    player.setTimeout(10);
    player.setAutoReconnect(true, 2);
    player.on("videoFrame", () => this.set({ phase: "playing", error: "" }));
    player.on("error", (error) =>
      this.set({ phase: "error", error: errorText(error, PLAY_FAILED) }),
    );
    player.on("timeout", () => this.set({ phase: "error", error: TIMED_OUT }));
    player.on("audioState", (playing) => this.set({ soundOff: !playing }));
    return player;
  }

  private set(change: Partial<LiveState>): void {
    if (this.closing) return;
    const next = { ...this.state, ...change };
    if (
      next.phase === this.state.phase &&
      next.error === this.state.error &&
      next.soundOff === this.state.soundOff
    ) {
      return;
    }
    this.state = next;
    for (const listener of this.listeners) listener(next);
  }
}
