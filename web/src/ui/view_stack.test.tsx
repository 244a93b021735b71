// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { createElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { VnViewQueue } from "./VnViewQueue";
import { ViewStack } from "./view_stack";

const page = (text: string) => createElement("p", { key: text }, text);

describe("view stack", () => {
  it("a pop leaves the view until its slide-out ends; replacing keeps the same keyed view; listeners hear every change", () => {
    const stack = new ViewStack();
    const heard = vi.fn();
    stack.addRouteListener(heard);
    stack.push(page("a"));
    stack.push(page("b"));
    stack.pop();
    expect([stack.viewCount(), stack.views.length]).toEqual([1, 2]);
    stack.finishPop(stack.views[1]?.id ?? 0);
    expect(stack.views.map((v) => v.id)).toEqual([1]);
    stack.replaceToRoot(page("c-1"));
    const first = stack.views[0]?.id;
    stack.replaceToRoot(page("c-1"));
    expect(stack.views.map((v) => v.id)).toEqual([first]);
    stack.replaceToRoot(page("c-1-95"));
    expect(stack.views[0]?.id).not.toBe(first);
    stack.popToRoot();
    stack.pop();
    expect(stack.viewCount()).toBe(0);
    expect(heard).toHaveBeenCalledTimes(8);
    expect(() => stack.pushToFirst(page("x"))).toThrow("Method not implemented.");
  });

  it.each([
    [true, ["root", "a", "b"]],
    [false, ["root", "b"]],
  ])("keepMounted %s: the views mounted under the top one", (keepMounted, mounted) => {
    const stack = new ViewStack();
    const { container } = render(
      <VnViewQueue stack={stack} root={page("root")} keepMounted={keepMounted} />,
    );
    act(() => {
      stack.push(page("a"));
      stack.push(page("b"));
    });
    expect([...container.querySelectorAll("p")].map((p) => p.textContent)).toEqual(mounted);
  });
});
