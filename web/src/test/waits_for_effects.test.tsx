// @vitest-environment jsdom
// A component test waits for what the screen shows, then sends the event the new component
// listens for. The listener is made by an effect; the wait must not end before it runs, even
// when the render used up React's time slice and the machine is slow to come back.
import { cleanup, render, screen } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterEach, expect, it } from "vitest";

let listening = false;

function busy(ms: number): void {
  const start = performance.now();
  while (performance.now() - start < ms) {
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

function OpensLater() {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    void Promise.resolve().then(() => setOpen(true));
  }, []);
  return open ? <Listener /> : null;
}

afterEach(cleanup);

it("a findBy ends after the effects of the render it saw", async () => {
  for (let round = 0; round < 3; round++) {
    render(<OpensLater />);
    const found = screen.findByTestId("listener");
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
