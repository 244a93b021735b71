// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installMockNative } from "../native/mock";
import { StartPage } from "./StartPage";
import { showWhenLoaded } from "./start";

describe("start page", () => {
  let uninstall = () => {};
  afterEach(() => uninstall());

  it.each([
    ["login", "登录"],
    ["main", "Varnik"],
    ["notify", "新消息"],
    ["live", "直播"],
  ])("renders the %s window", (label, title) => {
    render(<StartPage label={label} />);
    expect(screen.getByRole("heading")).toHaveTextContent(title);
  });

  it.each([
    ["login", 1],
    ["main", 0],
    ["notify", 0],
    ["live", 0],
  ])("the %s window asks to be shown %i time(s) once loaded", async (label, shows) => {
    const installed = installMockNative(label);
    uninstall = installed.uninstall;
    await showWhenLoaded(label);
    expect(installed.mock.callsOf("window").filter((c) => c.op === "show")).toHaveLength(shows);
  });

  it("waits for the load event when the page is still loading", async () => {
    const installed = installMockNative("login");
    uninstall = installed.uninstall;
    const target = new EventTarget();
    const doc = { readyState: "loading", defaultView: target } as unknown as Document;
    const shown = showWhenLoaded("login", doc);
    await Promise.resolve();
    expect(installed.mock.calls).toHaveLength(0);
    target.dispatchEvent(new Event("load"));
    await shown;
    expect(installed.mock.callsOf("window").map((c) => c.op)).toEqual(["show"]);
  });
});
