// The short message sound, played with howler from the page's own asset. The sound is made in
// two steps, each a task's work of its own: the audio output (tens of milliseconds in the engine,
// building its audio sink) and then the sound object for the asset. The page makes both in idle
// time after it links (`preparation`); a play that comes first makes them on tasks of their own
// and plays once they are done, so that neither lands inside the task that handles a burst of
// messages. Every call plays the sound from the start. The calls of one task (a burst of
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
  /** Opens the audio output the sound plays through. */
  openOutput(): void;
  create(src: string): TipSound;
  /** Runs the restart once the current task's work is done. */
  defer(run: () => void): void;
  /** Runs `run` in a task of its own. */
  nextTask(run: () => void): void;
}

export const howlerDeps: TipsAudioDeps = {
  openOutput() {
    // The page never unlocks audio by itself on a first gesture: the program's web view plays.
    Howler.autoUnlock = false;
    // the library makes its audio context and master output on the first read of its volume
    Howler.volume();
  },
  // TipsAudio opens the output first, which switched the automatic unlocking off
  create(src) {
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
  nextTask: (run) => void setTimeout(run, 0),
};

export class TipsAudio {
  private sound: TipSound | undefined;
  private outputOpen = false;
  private due = false;
  /** A play asked for while the sound could not start, not yet started. */
  private waiting = false;
  /** A play waits for the sound being made on tasks of their own. */
  private making = false;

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

  /** The steps that make the sound ahead of its first use, in order, each for a task of its own;
   *  a step whose work is done already does nothing. */
  preparation(): [openOutput: () => void, makeSound: () => void] {
    return [() => this.openOutput(), () => this.makeSound()];
  }

  private openOutput(): void {
    if (this.outputOpen) return;
    this.outputOpen = true;
    try {
      this.deps.openOutput();
    } catch {
      // no audio output: making the sound object tries again, and the sound stays silent
    }
  }

  private makeSound(): void {
    try {
      this.sound ??= this.deps.create(this.src);
    } catch {
      // no audio output: the next play tries again, and stays silent
    }
  }

  /** Makes what is not made yet of the sound, one step a task, then plays it. */
  private makeThenPlay(): void {
    if (this.making) return;
    this.making = true;
    const steps: (() => void)[] = this.preparation();
    const runNext = () => {
      steps.shift()?.();
      if (steps.length > 0) {
        this.deps.nextTask(runNext);
        return;
      }
      this.making = false;
      if (this.sound) this.restart();
    };
    this.deps.nextTask(runNext);
  }

  private restart(): void {
    if (!this.sound) {
      this.makeThenPlay();
      return;
    }
    try {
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
