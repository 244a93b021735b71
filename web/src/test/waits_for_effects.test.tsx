// @vitest-environment jsdom
// A component test waits for what the screen shows, then sends the event the new component
// listens for. The listener is made by an effect; the wait must not end before it runs, even
// when the render used up React's time slice and the machine is slow to come back.
import { cleanup, render, screen } from "@testing-library/react";
import { createRequire } from "node:module";
import {
  lazy,
  type ReactNode,
  startTransition,
  Suspense,
  useDeferredValue,
  useEffect,
  useState,
  useSyncExternalStore,
} from "react";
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

/** Three renders deep: each effect sets the state the next render shows. */
function ChainThenListener() {
  const [step, setStep] = useState(0);
  useEffect(() => {
    if (step < 3) return subscribeHeld(() => setStep(step + 1));
  }, [step]);
  return <div data-testid="chain">{step === 3 && <Listener />}</div>;
}

/** Loads what it holds (at once, a few promise steps), then subscribes. */
function LoadsThenListens() {
  useEffect(() => {
    const load = async () => {
      await Promise.resolve();
      await Promise.resolve();
      return true;
    };
    let open = true;
    void load().then(() => {
      listening = open;
    });
    return () => {
      open = false;
      listening = false;
    };
  }, []);
  return <div data-testid="loads" />;
}

/** A store whose value never changes: it listens while the component that shows it subscribes. */
const heldStore = {
  subscribe(): () => void {
    listening = true;
    return () => {
      listening = false;
    };
  },
  get: () => "held",
};

function StoreReader() {
  busy(6);
  const value = useSyncExternalStore(heldStore.subscribe, heldStore.get);
  return <div data-testid="store">{value}</div>;
}

const LazyListener = lazy(() => Promise.resolve({ default: Listener }));

/** A long list: the render of a transition yields to the browser between its rows. */
function SlowRows() {
  return (
    <>
      {Array.from({ length: 20 }, (_, row) => (
        <SlowRow key={row} />
      ))}
    </>
  );
}

function SlowRow() {
  busy(2);
  return <span />;
}

/** Its effect opens the part that listens in a transition, behind a long list. */
function TransitionThenListener() {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    startTransition(() => setReady(true));
  }, []);
  return (
    <div data-testid="transition">
      {ready && (
        <>
          <SlowRows />
          <Listener />
        </>
      )}
    </div>
  );
}

/** Shows the page at once; the deferred render, behind a long list, opens the part that listens. */
function DeferredListener() {
  const [ready, setReady] = useState(false);
  const deferred = useDeferredValue(ready);
  useEffect(() => subscribeHeld(() => setReady(true)), []);
  return (
    <div data-testid={ready ? "deferred" : "not-yet"}>
      {deferred && (
        <>
          <SlowRows />
          <Listener />
        </>
      )}
    </div>
  );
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

/** The machine stalls just after a change is seen, before React's next task. */
function stallOnChange(): MutationObserver {
  const stall = new MutationObserver(() => {
    let hops = 50;
    const hop = (): void => (hops-- > 0 ? queueMicrotask(hop) : busy(3));
    hop();
  });
  stall.observe(document.body, { subtree: true, childList: true });
  return stall;
}

// A wait covers React's work however React queued it. A listener made after a real timer (a
// `setTimeout` in an effect) is no such work, nor is a part behind a Suspense fallback (React
// shows it once its code is loaded, on a timer of its own): a test that talks to one waits for
// that listener, or that part on the screen, itself.
describe("a wait ends after React's work", () => {
  it.each([
    ["the effects of the render it saw", <Listener key="l" />, "listener"],
    ["the render an effect of that render set off", <PageThenListener key="p" />, "page"],
    ["three renders each set off by an effect", <ChainThenListener key="c" />, "chain"],
    ["an effect's promise steps", <LoadsThenListens key="l" />, "loads"],
    ["the subscription of an external store", <StoreReader key="s" />, "store"],
    [
      "a lazy component's effects",
      <Suspense key="z" fallback={null}>
        <LazyListener />
      </Suspense>,
      "listener",
    ],
    ["a transition an effect started", <TransitionThenListener key="t" />, "transition"],
    ["the deferred render", <DeferredListener key="d" />, "deferred"],
  ])("a findBy ends after %s", async (_, screenShown, testId) => {
    for (let round = 0; round < 3; round++) {
      render(<OpensLater>{screenShown}</OpensLater>);
      const found = screen.findByTestId(testId);
      const stall = stallOnChange();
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

  it.each([
    ["at the same change", <PageThenListener key="p" />],
    [
      "one while the other takes its turns",
      <OpensLater key="o">
        <PageThenListener />
      </OpensLater>,
    ],
  ])("two waits that end %s both end after the render an effect set off", async (_, page) => {
    for (let round = 0; round < 3; round++) {
      render(
        <OpensLater>
          {page}
          <div data-testid="other" />
        </OpensLater>,
      );
      const stall = stallOnChange();
      await Promise.all([screen.findByTestId("other"), screen.findByTestId("page")]);
      stall.disconnect();
      expect(listening).toBe(true);
      cleanup();
    }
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
