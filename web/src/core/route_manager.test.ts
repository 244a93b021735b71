// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { EndpointManager } from "./endpoint_manager";
import { RouteManager } from "./route_manager";

const popped = () =>
  new Promise((resolve) => window.addEventListener("popstate", resolve, { once: true }));

describe("RouteManager and the browser history", () => {
  let stop: (() => void) | undefined;
  afterEach(() => stop?.());

  it("back, forward and page-show make the location's route current without adding entries", async () => {
    const routes = new RouteManager(new EndpointManager());
    routes.register("/a", () => "A");
    routes.register("/b", () => "B");
    stop = routes.watchHistory(window);
    routes.push("/a");
    routes.push("/b");
    const entries = history.length;
    expect(location.pathname).toBe("/b");
    history.back();
    await popped();
    expect([routes.currentPath, history.length]).toEqual(["/a", entries]);
    history.forward();
    await popped();
    expect([routes.currentPath, history.length]).toEqual(["/b", entries]);
    routes.currentPath = "/a";
    window.dispatchEvent(new Event("pageshow"));
    expect(routes.currentPath).toBe("/b");
    // the page's own address is no route: the current one stays
    history.replaceState(null, "", "/index.html");
    window.dispatchEvent(new Event("pageshow"));
    expect(routes.currentPath).toBe("/b");
  });
});
