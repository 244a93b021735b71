import { isValidElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RUZoz } from "../core/ruzoz";
import { watchPromise } from "../lib/watched_promise";
import { askLoginCode } from "../modules/login/login_deps";
import { StorageService } from "../storage";
import type { LoginVM } from "../modules/login/login_vm";
import { loadedQrEncoder } from "../ui/qr_encoder";
import { BASE_MODULE_LATEST_MS, loginWindow } from "./login_window";
import { eventually } from "../lib/testing/eventually";

// The base module itself is the conversation screen's; its id is all these cases read.
vi.mock("../modules/base", () => ({
  BaseModule: class {
    id() {
      return "base";
    }
    init() {}
  },
}));

const bridge = vi.hoisted(() => ({ started: 0 }));
vi.mock("../gateway", () => ({
  initGatewayBridge: () => {
    bridge.started += 1;
  },
}));

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The login window's parts with its modules initialised, and its sign-in screen's callback. */
function started() {
  vi.spyOn(RUZoz.shared, "loadDeviceIdentity").mockImplementation(() => {});
  vi.spyOn(RUZoz.apiClient, "get").mockReturnValue(new Promise(() => {}));
  const parts = loginWindow();
  for (const module of parts.modules()) module.init();
  const screen = RUZoz.route.get("/login");
  if (!isValidElement<{ onCodeShown?(): void }>(screen)) throw new Error("no sign-in screen");
  return { parts, codeShown: () => screen.props.onCodeShown?.() };
}

async function settledWithin(promise: Promise<unknown>, ms: number): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  await vi.advanceTimersByTimeAsync(ms);
  return settled;
}

describe("login window", () => {
  it("takes the code asked as the page started instead of asking again", async () => {
    vi.spyOn(RUZoz.shared, "loadDeviceIdentity").mockImplementation(() => {});
    vi.spyOn(StorageService.shared, "getItem").mockReturnValue(null);
    const get = vi.spyOn(RUZoz.apiClient, "get").mockResolvedValue({ uuid: "u1", qrcode: "q1" });
    const earlyCode = watchPromise(askLoginCode());
    expect(get.mock.calls.map(([path]) => path)).toEqual(["user/loginuuid"]);
    const parts = loginWindow(earlyCode);
    for (const module of parts.modules()) module.init();
    const screen = RUZoz.route.get("/login");
    if (!isValidElement<{ create(): LoginVM }>(screen)) throw new Error("no sign-in screen");
    const vm = screen.props.create();
    vm.didMount();
    await eventually(() => expect(vm.qrcode).toBe("q1"));
    expect(get.mock.calls.filter(([path]) => path === "user/loginuuid")).toHaveLength(1);
    vm.didUnMount();
  });

  it("draws its first code with the encoder of its own chunk, without loading it after the answer", () => {
    started();
    expect(loadedQrEncoder()?.("vn://login/q1").side).toBeGreaterThan(20);
  });

  it("registers the base module once the first code is on screen", async () => {
    vi.useFakeTimers();
    const { parts, codeShown } = started();
    const later = parts.laterModules();
    expect(await settledWithin(later, 100)).toBe(false);
    codeShown();
    await eventually(async () => expect(await settledWithin(later, 10)).toBe(true));
    expect((await later).map((module) => module.id())).toEqual(["base"]);
  });

  it("starts the gateway bridge once the first code is on screen, or at the latest with the base module", async () => {
    vi.useFakeTimers();
    bridge.started = 0;
    const shown = started();
    shown.parts.initGatewayBridge();
    await vi.advanceTimersByTimeAsync(100);
    expect(bridge.started).toBe(0);
    shown.codeShown();
    await eventually(() => expect(bridge.started).toBe(1));

    const silent = started();
    silent.parts.initGatewayBridge();
    await vi.advanceTimersByTimeAsync(BASE_MODULE_LATEST_MS - 10);
    expect(bridge.started).toBe(1);
    await vi.advanceTimersByTimeAsync(20);
    await eventually(() => expect(bridge.started).toBe(2));
  });

  it("registers it at the latest BASE_MODULE_LATEST_MS after start when no code comes", async () => {
    vi.useFakeTimers();
    const { parts } = started();
    const later = parts.laterModules();
    expect(await settledWithin(later, BASE_MODULE_LATEST_MS - 10)).toBe(false);
    await eventually(async () => expect(await settledWithin(later, 20)).toBe(true));
    expect((await later).map((module) => module.id())).toEqual(["base"]);
  });
});
