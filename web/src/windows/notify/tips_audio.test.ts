// The message sound through the real audio library on a Web Audio output that stays suspended
// (no gesture yet, as in a page that has not been touched): messages keep arriving, each its
// own task, and the library must not gain a voice per message.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

/** Counts the gain nodes made: the library makes one for each voice it keeps. */
const made = { gains: 0 };
let resumeOutput: (() => void) | undefined;

class FakeNode {
  gain = { setValueAtTime: () => {} };
  playbackRate = { setValueAtTime: () => {} };
  connect(): void {}
  disconnect(): void {}
  start(): void {}
  stop(): void {}
}

class SuspendedOutput {
  state = "suspended";
  currentTime = 0;
  destination = new FakeNode();
  createGain(): FakeNode {
    made.gains += 1;
    return new FakeNode();
  }
  createBufferSource(): FakeNode {
    return new FakeNode();
  }
  createBuffer(): object {
    return {};
  }
  decodeAudioData(_bytes: ArrayBuffer, done: (buffer: { duration: number }) => void): void {
    setTimeout(() => done({ duration: 0.5 }), 0);
  }
  resume(): Promise<void> {
    return new Promise((resolve) => {
      resumeOutput = () => {
        this.state = "running";
        resolve();
      };
    });
  }
  suspend(): Promise<void> {
    return Promise.resolve();
  }
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the message sound on a suspended output", () => {
  beforeAll(() => {
    vi.stubGlobal("window", globalThis);
    vi.stubGlobal("location", { protocol: "file:" });
    vi.stubGlobal("navigator", { userAgent: "", vendor: "", appVersion: "", platform: "Linux" });
    vi.stubGlobal("AudioContext", SuspendedOutput);
    vi.stubGlobal(
      "Audio",
      class {
        canPlayType(): string {
          return "maybe";
        }
      },
    );
  });
  afterAll(() => vi.unstubAllGlobals());

  it("keeps one waiting play however many messages arrive, and plays again once running", async () => {
    const { TipsAudio, howlerDeps } = await import("./tips_audio");
    const { Howler } = await import("howler");
    const audio = new TipsAudio(howlerDeps, "data:audio/mpeg;base64,AAAA");
    const [openOutput, makeSound] = audio.preparation();
    openOutput();
    // the first step opens the library's output (its context and master gain) and no sound yet
    expect(Howler.ctx).toBeInstanceOf(SuspendedOutput);
    expect(Howler.masterGain).toBeDefined();
    expect((Howler as unknown as { _howls: unknown[] })._howls).toHaveLength(0);
    makeSound();
    expect((Howler as unknown as { _howls: unknown[] })._howls).toHaveLength(1);
    await tick(); // decoded: loaded, the output still suspended
    const before = made.gains;
    for (let message = 0; message < 500; message++) {
      audio.play();
      await Promise.resolve(); // the task's end: the deferred restart runs
    }
    expect(made.gains - before).toBeLessThanOrEqual(1);

    resumeOutput?.();
    await tick();
    expect(Howler.ctx.state).toBe("running");
    const running = made.gains;
    for (let message = 0; message < 20; message++) {
      audio.play();
      await tick();
    }
    // a running output reuses its ended voices: a few at most, not one per message
    expect(made.gains - running).toBeLessThanOrEqual(5);
  });
});
