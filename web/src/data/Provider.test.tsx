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
});
