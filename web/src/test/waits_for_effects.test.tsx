// @vitest-environment jsdom
// A component test waits for what the screen shows, then sends the event the new component
// listens for. The listener is made by an effect; the wait must not end before it runs, even
// when the render used up React's time slice and the machine is slow to come back.
import { cleanup, render, screen } from "@testing-library/react";
import { createRequire } from "node:module";
import { type ReactNode, useEffect, useState } from "react";
import * as scheduler from "scheduler";
import { afterEach, describe, expect, it, vi } from "vitest";

let listening = false;

const clock = performance; // the real one, should a test fake the global

function busy(ms: number): void {
  const start = clock.now();
  while (clock.now() - start < ms) {
    // the time a loaded machine takes
  }
}

function Listener() {
  busy(6); // longer than the scheduler's slice: the effects wait for its next task
  useEffect(() => {
    listening = true;
    return () => {
      listening = false;
    };
  }, []);
  return <div data-testid="listener" />;
}

/** A store that answers a subscriber at once, from what it holds. */
function subscribeHeld(listener: () => void): () => void {
  listener();
  return () => {};
}

/** Shows the page, whose effect then opens the part that listens. */
function PageThenListener() {
  const [ready, setReady] = useState(false);
  useEffect(() => subscribeHeld(() => setReady(true)), []);
  return <div data-testid="page">{ready && <Listener />}</div>;
}

function OpensLater({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    void Promise.resolve().then(() => setOpen(true));
  }, []);
  return open ? children : null;
}

/** Never settles: each render's effect, slow itself, sets off the next render. */
function Restless() {
  busy(6);
  const [renders, setRenders] = useState(0);
  useEffect(() => {
    busy(6);
    return subscribeHeld(() => setRenders(renders + 1));
  }, [renders]);
  return <div data-testid="restless">{renders}</div>;
}

afterEach(cleanup);

describe("a wait ends after React's work", () => {
  it.each([
    ["the effects of the render it saw", <Listener key="l" />, "listener"],
    ["the render an effect of that render set off", <PageThenListener key="p" />, "page"],
  ])("a findBy ends after %s", async (_, screenShown, testId) => {
    for (let round = 0; round < 3; round++) {
      render(<OpensLater>{screenShown}</OpensLater>);
      const found = screen.findByTestId(testId);
      // The machine stalls just after the change is seen, before React's next task.
      const stall = new MutationObserver(() => {
        let hops = 50;
        const hop = (): void => (hops-- > 0 ? queueMicrotask(hop) : busy(3));
        hop();
      });
      stall.observe(document.body, { subtree: true, childList: true });
      await found;
      stall.disconnect();
      expect(listening).toBe(true);
      cleanup();
    }
  });

  it("two waits at once both end", async () => {
    render(
      <OpensLater>
        <Listener />
        <div data-testid="other" />
      </OpensLater>,
    );
    await Promise.all([screen.findByTestId("listener"), screen.findByTestId("other")]);
    expect(listening).toBe(true);
  });
});

describe("a wait still ends", () => {
  it("beside a component that never stops rendering", async () => {
    // (after the scheduler's limit for low-priority work: some seconds)
    const warned = vi.spyOn(console, "error").mockImplementation(() => {}); // "Maximum update depth"
    render(
      <OpensLater>
        <Restless />
      </OpensLater>,
    );
    expect(await screen.findByTestId("restless")).toBeInTheDocument();
    cleanup();
    warned.mockRestore();
  });

  it("with the timers React's scheduler took at load faked since (the library's own stay real)", async () => {
    vi.useFakeTimers({ toFake: ["setImmediate", "clearImmediate", "performance", "Date"] });
    try {
      render(
        <OpensLater>
          <Listener />
        </OpensLater>,
      );
      await screen.findByTestId("listener");
      expect(listening).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("with the library's error when what it waits for never shows", async () => {
    await expect(screen.findByTestId("absent", {}, { timeout: 50 })).rejects.toThrow(
      /Unable to find an element by: \[data-testid="absent"\]/,
    );
  });
});

it("the wait takes its turns in the scheduler react-dom runs on", () => {
  const fromReactDom = createRequire(createRequire(import.meta.url).resolve("react-dom"));
  const itsScheduler = fromReactDom("scheduler") as typeof scheduler;
  expect(itsScheduler.unstable_scheduleCallback).toBe(scheduler.unstable_scheduleCallback);
});
