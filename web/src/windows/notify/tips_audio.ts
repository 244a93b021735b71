// The short message sound, played with howler from the page's own asset. The sound object is
// made on first use, or ahead of it while the page is idle (making it takes tens of milliseconds,
// which the first message of a burst would otherwise wait for); every call plays it from the start. The calls of one task (a burst of
// messages handled together) restart it once, at the end of the task: restarts microseconds
// apart sound the same, and each costs the audio library's whole stop and play.

import { Howl, Howler } from "howler";
import msgTip from "./assets/msg-tip.mp3";

/** What the sound needs of howler (tests give their own). */
export interface TipSound {
  stop(): void;
  play(): void;
}

export interface TipsAudioDeps {
  create(src: string): TipSound;
  /** Runs the restart once the current task's work is done. */
  defer(run: () => void): void;
}

const howlerDeps: TipsAudioDeps = {
  create(src) {
    // The page never unlocks audio by itself on a first gesture: the program's web view plays.
    Howler.autoUnlock = false;
    return new Howl({ src: [src], format: ["mp3"], preload: true });
  },
  defer: (run) => queueMicrotask(run),
};

export class TipsAudio {
  private sound: TipSound | undefined;
  private due = false;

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
      this.sound.stop();
      this.sound.play();
    } catch {
      // no audio output: a silent notification is still one
    }
  }
}
