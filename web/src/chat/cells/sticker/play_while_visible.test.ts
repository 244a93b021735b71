import { playWhileVisible } from "./play_while_visible";

describe("playWhileVisible", () => {
  it("pauses a sticker out of view, plays it again in view, and stops watching at the stop", () => {
    const calls: string[] = [];
    let report: (visible: boolean) => void = () => {};
    let watching = false;
    const stop = playWhileVisible(
      {} as Element,
      { play: () => calls.push("play"), pause: () => calls.push("pause") },
      (_target, onChange) => {
        watching = true;
        report = onChange;
        return () => {
          watching = false;
        };
      },
    );
    // it starts playing: a first report of "visible" changes nothing
    report(true);
    report(false);
    report(false);
    report(true);
    expect(calls).toEqual(["pause", "play"]);
    stop();
    expect(watching).toBe(false);
  });
});
