// The short message sound, played with howler from the page's own asset. The sound object is
// made on first use; every call plays it from the start.

import { Howl, Howler } from "howler";
import msgTip from "./assets/msg-tip.mp3";

/** What the sound needs of howler (tests give their own). */
export interface TipSound {
  stop(): void;
  play(): void;
}

export interface TipsAudioDeps {
  create(src: string): TipSound;
}

const howlerDeps: TipsAudioDeps = {
  create(src) {
    // The page never unlocks audio by itself on a first gesture: the program's web view plays.
    Howler.autoUnlock = false;
    return new Howl({ src: [src], format: ["mp3"], preload: true });
  },
};

export class TipsAudio {
  private sound: TipSound | undefined;

  constructor(
    private readonly deps: TipsAudioDeps = howlerDeps,
    private readonly src: string = msgTip,
  ) {}

  play(): void {
    try {
      this.sound ??= this.deps.create(this.src);
      this.sound.stop();
      this.sound.play();
    } catch {
      // no audio output: a silent notification is still one
    }
  }
}
