// The short message sound, played with howler from the page's own asset. The sound object is
// made on first use, or ahead of it while the page is idle (making it takes tens of milliseconds,
// which the first message of a burst would otherwise wait for); every call plays it from the start. The calls of one task (a burst of
// messages handled together) restart it once, at the end of the task: restarts microseconds
// apart sound the same, and each costs the audio library's whole stop and play. While the sound
// cannot start (still loading, or the audio output suspended until the user's first gesture) one
// play waits and later calls are dropped: the library keeps every call made meanwhile (a voice,
// a queued stop and a resume listener each), which a room's stream of messages would pile up.

import { Howl, Howler } from "howler";
import msgTip from "./assets/msg-tip.mp3";

/** What the sound needs of howler (tests give their own). */
export interface TipSound {
  stop(): void;
  play(): void;
  /** True when a play starts at once (loaded, the audio output running). */
  ready(): boolean;
}

export interface TipsAudioDeps {
  create(src: string): TipSound;
  /** Runs the restart once the current task's work is done. */
  defer(run: () => void): void;
}

export const howlerDeps: TipsAudioDeps = {
  create(src) {
    // The page never unlocks audio by itself on a first gesture: the program's web view plays.
    Howler.autoUnlock = false;
    const howl = new Howl({ src: [src], format: ["mp3"], preload: true });
    return {
      stop: () => void howl.stop(),
      play: () => void howl.play(),
      ready: () =>
        howl.state() === "loaded" &&
        (!Howler.usingWebAudio || (Howler.ctx as AudioContext | null)?.state === "running"),
    };
  },
  defer: (run) => queueMicrotask(run),
};

export class TipsAudio {
  private sound: TipSound | undefined;
  private due = false;
  /** A play asked for while the sound could not start, not yet started. */
  private waiting = false;

  constructor(
    private readonly deps: TipsAudioDeps = howlerDeps,
    private readonly src: string = msgTip,
  ) {}

  play(): void {
    if (this.due) return;
    this.due = true;
    this.deps.defer(() => {
      this.due = false;
      this.restart();
    });
  }

  /** Makes the sound object now, if it is not made yet. */
  prepare(): void {
    try {
      this.sound ??= this.deps.create(this.src);
    } catch {
      // no audio output: the first play tries again, and stays silent
    }
  }

  private restart(): void {
    try {
      this.sound ??= this.deps.create(this.src);
      if (this.sound.ready()) this.waiting = false;
      else if (this.waiting) return;
      else this.waiting = true;
      this.sound.stop();
      this.sound.play();
    } catch {
      // no audio output: a silent notification is still one
    }
  }
}
