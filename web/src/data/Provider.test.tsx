// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Provider } from "./Provider";
import { ProviderListener } from "./provider_listener";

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
