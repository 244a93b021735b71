import { afterEach, describe, expect, it, vi } from "vitest";
import { timerYield } from "./yield_to";

// A page as the engine gives it: no setImmediate, a message channel, timers and a visibility.
function page(visibility: "visible" | "hidden") {
  vi.stubGlobal("setImmediate", undefined);
  vi.stubGlobal("document", { visibilityState: visibility });
  const timeouts = vi.spyOn(globalThis, "setTimeout");
  return { timeouts };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("timerYield", () => {
  it("gives a shown page's due timers their turn first", async () => {
    const { timeouts } = page("visible");
    const order: string[] = [];
    const yieldTo = timerYield();
    setTimeout(() => order.push("timer due before"), 0);
    await new Promise<void>((resolve) =>
      yieldTo(() => {
        order.push("next slice");
        resolve();
      }),
    );
    expect(order).toEqual(["timer due before", "next slice"]);
    expect(timeouts).toHaveBeenCalledTimes(2);
  });

  it("goes on through the message port in a hidden page, whose timeouts engines throttle", async () => {
    const { timeouts } = page("hidden");
    const yieldTo = timerYield();
    await new Promise<void>((resolve) => yieldTo(resolve));
    expect(timeouts).not.toHaveBeenCalled();
  });
});
