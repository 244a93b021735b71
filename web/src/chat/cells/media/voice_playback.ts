// Playing voice clips: the clip's bytes come from the message's remembered copy, the page-wide
// cache of the most recently played clips, or the native voice fetch (Base64); AMR clips play
// through the AMR player, others through the shared audio element with the sniffed type. One
// clip plays at a time.

import { decodeBase64Sliced } from "../../../lib/base64";
import { fail, ok, type Result } from "../../../lib/result";
import { LruMap } from "../../../services/lib/lru_map";
import { clipLengthText, playedFraction, sniffClip, type ClipKind } from "./audio";

export const PROGRESS_TICK_MS = 200;
/** Clips whose bytes the page keeps. */
export const VOICE_CACHE_SIZE = 32;

/** A started clip. */
export interface ClipPlayer {
  play(onEnd: () => void, onError: () => void): void;
  stop(): void;
  /** Seconds played. */
  position(): number;
  /** The clip's length in seconds, 0 while unknown. */
  duration(): number;
}

export interface VoiceDeps {
  /** The native `download_voice_base64` command with {url}. */
  fetchBase64(url: string): Promise<string>;
  /** The file address of a content path. */
  fileURL(path: string): string;
  createPlayer(bytes: Uint8Array, kind: ClipKind): ClipPlayer;
  toast(text: string): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

/** The page-wide part: clip bytes by file address and the one player that plays. */
export class VoiceClips {
  private readonly bytesByURL: LruMap<string, Uint8Array>;
  private playing: { player: ClipPlayer; stopped: () => void } | undefined;

  constructor(
    readonly deps: VoiceDeps,
    capacity: number = VOICE_CACHE_SIZE,
  ) {
    this.bytesByURL = new LruMap(capacity);
  }

  async load(fileURL: string): Promise<Result<Uint8Array>> {
    const cached = this.bytesByURL.get(fileURL);
    if (cached) return ok(cached);
    let text: string;
    try {
      text = await this.deps.fetchBase64(fileURL);
    } catch (error) {
      return fail(error instanceof Error ? error.message : String(error));
    }
    const bytes = await decodeBase64Sliced(text);
    if (!bytes.ok) return bytes;
    this.bytesByURL.set(fileURL, bytes.value);
    return bytes;
  }

  /** Stops whatever plays, then makes `player` the one that plays. */
  start(player: ClipPlayer, stopped: () => void): void {
    this.stopCurrent();
    this.playing = { player, stopped };
  }

  /** Stops the current clip and tells its cell. */
  stopCurrent(): void {
    const current = this.playing;
    this.playing = undefined;
    if (!current) return;
    current.player.stop();
    current.stopped();
  }

  isPlaying(player: ClipPlayer): boolean {
    return this.playing?.player === player;
  }

  /** Forgets `player` when it is the current one (it ended by itself). */
  release(player: ClipPlayer): void {
    if (this.playing?.player === player) this.playing = undefined;
  }
}

export type VoicePhase = "waiting" | "downloading" | "playing";

export interface VoiceState {
  phase: VoicePhase;
  /** The strong waveform layer's width, 0..1. */
  played: number;
  timeText: string;
}

/** Where the cell keeps the clip's bytes once loaded (on the message). */
export interface RememberedClip {
  voiceBytes?: Uint8Array;
}

/** One voice cell's playback: click to play or stop; the cell renders `state`. */
export class VoiceCellController {
  state: VoiceState;
  private player: ClipPlayer | undefined;
  private ticker: unknown;
  private disposed = false;

  constructor(
    private readonly clips: VoiceClips,
    private readonly clip: { url: string; seconds: number },
    private readonly remembered: RememberedClip,
    private readonly onChange: (state: VoiceState) => void,
  ) {
    this.state = this.waiting();
  }

  async click(): Promise<void> {
    if (this.state.phase === "playing") {
      this.clips.stopCurrent();
      return;
    }
    if (this.state.phase === "downloading") return;
    const { deps } = this.clips;
    if (!this.clip.url) {
      deps.toast("语音地址为空");
      return;
    }
    this.set({ ...this.state, phase: "downloading" });
    let bytes = this.remembered.voiceBytes;
    if (!bytes) {
      const loaded = await this.clips.load(deps.fileURL(this.clip.url));
      if (this.disposed) return;
      if (!loaded.ok) {
        this.failed();
        return;
      }
      bytes = loaded.value;
      this.remembered.voiceBytes = bytes;
    }
    let player: ClipPlayer;
    try {
      player = deps.createPlayer(bytes, sniffClip(bytes));
    } catch {
      this.failed();
      return;
    }
    this.player = player;
    this.clips.start(player, () => this.reset());
    this.set({ ...this.state, phase: "playing" });
    this.ticker = deps.setInterval(() => this.tick(), PROGRESS_TICK_MS);
    player.play(
      () => {
        this.clips.release(player);
        this.reset();
      },
      () => {
        this.clips.release(player);
        this.failed();
      },
    );
  }

  /** The cell goes away: playback stops. */
  dispose(): void {
    this.disposed = true;
    if (this.player && this.clips.isPlaying(this.player)) this.clips.stopCurrent();
    this.stopTicker();
  }

  private tick(): void {
    const player = this.player;
    if (!player || this.state.phase !== "playing") return;
    const duration = player.duration() || this.clip.seconds;
    this.set({
      phase: "playing",
      played: playedFraction(player.position(), duration),
      timeText: clipLengthText(Math.max(duration - player.position(), 0)),
    });
  }

  private failed(): void {
    this.clips.deps.toast("语音播放失败");
    this.reset();
  }

  private reset(): void {
    this.stopTicker();
    this.player = undefined;
    this.set(this.waiting());
  }

  private stopTicker(): void {
    if (this.ticker !== undefined) this.clips.deps.clearInterval(this.ticker);
    this.ticker = undefined;
  }

  private waiting(): VoiceState {
    return { phase: "waiting", played: 0, timeText: clipLengthText(this.clip.seconds) };
  }

  private set(state: VoiceState): void {
    this.state = state;
    if (!this.disposed) this.onChange(state);
  }
}
