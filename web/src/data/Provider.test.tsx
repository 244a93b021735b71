// @vitest-environment jsdom
import { act, render, waitFor } from "@testing-library/react";
import { useLayoutEffect, type ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { Provider } from "./Provider";
import { ProviderListener } from "./provider_listener";
import { useProviderListener } from "./use_provider_listener";

class Counter extends ProviderListener {
  count = 0;
  mounted = 0;
  unmounted = 0;

  override didMount(): void {
    this.mounted++;
  }

  override didUnMount(): void {
    super.didUnMount();
    this.unmounted++;
  }
}

describe("Provider", () => {
  it("re-renders once per batch and runs the last after-render callback after the render", async () => {
    const model = new Counter();
    let renders = 0;
    const seenAfter: string[] = [];
    const view = render(
      <Provider
        create={() => model}
        render={(m) => {
          renders++;
          return <span data-testid="count">{m.count}</span>;
        }}
      />,
    );
    expect(model.mounted).toBe(1);
    const before = renders;
    await act(async () => {
      model.count = 3;
      model.notifyListener(() => seenAfter.push("a:" + view.getByTestId("count").textContent));
      model.notifyListener(() => seenAfter.push("b:" + view.getByTestId("count").textContent));
      model.notifyListener();
    });
    expect(renders - before).toBe(1);
    expect(seenAfter).toEqual(["b:3"]);
    view.unmount();
    expect(model.unmounted).toBe(1);
  });

  it("keeps an after-render callback when a later request without one comes before the render", async () => {
    const model = new Counter();
    const view = render(<Provider create={() => model} render={(m) => <span>{m.count}</span>} />);
    const seen: string[] = [];
    await act(async () => {
      // a jump's page: render, then scroll to the message
      model.notifyListener(() => seen.push("scroll to the message"));
      await Promise.resolve();
      // another page lands in a later microtask, before the render is applied
      model.count = 1;
      model.notifyListener();
      await Promise.resolve();
    });
    expect(seen).toEqual(["scroll to the message"]);
    view.unmount();
  });
});

describe("useProviderListener", () => {
  it("runs an after-render callback after the render that shows its change, not after one whose effects still wait", async () => {
    // React's own scheduling, as in the page: a render's effects run in a later task than its commit
    const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      const model = new Counter();
      const seen: (string | null)[] = [];
      let landDuringCommit = false;
      function Count({ count }: { count: number }) {
        const text = String(count);
        useLayoutEffect(() => {
          if (!landDuringCommit) return;
          landDuringCommit = false;
          // a jump's page lands while this render's effects wait: render it, then scroll to it
          model.count = 2;
          model.notifyListener(() =>
            seen.push(document.getElementById("count")?.textContent ?? null),
          );
        });
        return <span id="count">{text}</span>;
      }
      function View() {
        const m = useProviderListener(() => model);
        return <Count count={m.count} />;
      }
      const view = render(<View />);
      landDuringCommit = true;
      model.count = 1;
      model.notifyListener();
      await waitFor(() => expect(seen).toHaveLength(1));
      expect(seen).toEqual(["2"]);
      view.unmount();
    } finally {
      actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
    }
  });

  it.each([
    ["after the paint by default", false, 0],
    ["before the paint when asked", true, 1],
  ])("mounts the view-model %s", (_case, mountBeforePaint, mountedAtLayout) => {
    const model = new Counter();
    let seen = -1;
    function View() {
      useProviderListener(() => model, { mountBeforePaint });
      return null;
    }
    // the parent's layout effect runs after the child's, before any effect after the paint
    function Parent({ children }: { children: ReactNode }) {
      useLayoutEffect(() => {
        seen = model.mounted;
      }, []);
      return children;
    }
    const view = render(
      <Parent>
        <View />
      </Parent>,
    );
    expect(seen).toBe(mountedAtLayout);
    expect(model.mounted).toBe(1);
    view.unmount();
    expect(model.unmounted).toBe(1);
  });
});
