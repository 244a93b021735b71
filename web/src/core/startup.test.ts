// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APIClient } from "../api";
import { LoginInfo, StorageService } from "../storage";
import type { Module } from "./module_manager";
import {
  installShellErrorHandlers,
  showShellError,
  startLoadingDots,
  unhandledRejectionText,
  uncaughtErrorText,
} from "./page_shell";
import { startApplication, type RoleChunk, type RoleView, type StartupEnv } from "./startup";

function shell() {
  document.body.innerHTML =
    '<div id="initial-loading"><div>正在加载<span id="loading-dots">.</span></div></div><div id="root"></div>';
}

function env(label: string | Error, over: Partial<StartupEnv> = {}) {
  const storage = new StorageService(localStorage);
  const calls: string[] = [];
  const rendered: RoleView[] = [];
  const registered: string[] = [];
  const loaded: RoleChunk[] = [];
  const module = (id: string): Module => ({ id: () => id, init: () => {} });
  const e: StartupEnv = {
    apiClient: new APIClient({ pluginFetch: null }),
    apiBase: "http://127.0.0.1:9/v1/",
    loginInfo: new LoginInfo(storage),
    storage,
    setAppVersion: (v) => calls.push("version " + v),
    readLabel: () => {
      if (label instanceof Error) throw label;
      return label;
    },
    hash: () => "",
    desktop: true,
    loadRole: async (chunk) => {
      loaded.push(chunk);
    },
    modules: (main) =>
      main ? [module("Base"), module("Login"), module("Data")] : [module("Base"), module("Login")],
    registerModule: (m) => registered.push(m.id()),
    initGatewayBridge: () => calls.push("gateway"),
    listenOpenConversation: () => calls.push("listen"),
    openConversation: () => {},
    render: (view) => rendered.push(view),
    watchHistory: () => calls.push("history"),
    startup: () => calls.push("startup"),
    showLoginWindow: async () => {
      calls.push("show");
    },
    doc: document,
    ...over,
  };
  return { env: e, calls, rendered, registered, loaded };
}

describe("start-up by window role", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    shell();
  });
  afterEach(() => vi.useRealTimers());

  it("a login window removes every key that begins with a sign-in prefix and starts signed out", async () => {
    const keys = [
      "token",
      "uid",
      "name",
      "nameplate",
      "tokenX",
      "sex_1",
      "short_no",
      "app_id",
      "role",
      "is_work",
    ];
    for (const key of keys) localStorage.setItem(key, "v");
    localStorage.setItem("theme-mode", "1");
    localStorage.setItem("showImages", "[]");
    const t = env("login");
    await startApplication(t.env);
    expect(keys.filter((k) => localStorage.getItem(k) !== null)).toEqual([]);
    expect(localStorage.getItem("theme-mode")).toBe("1");
    expect(localStorage.getItem("showImages")).toBe("[]");
    expect(t.env.loginInfo.isLogined()).toBe(false);
    expect(t.registered).toEqual(["Base", "Login"]);
  });

  it("the main window keeps and loads the sign-in record and registers every module", async () => {
    localStorage.setItem("token", "t1");
    localStorage.setItem("uid", "u1");
    const t = env("main");
    expect(await startApplication(t.env)).toBe("app");
    expect(t.env.loginInfo).toMatchObject({ uid: "u1", token: "t1" });
    expect(t.registered).toEqual(["Base", "Login", "Data"]);
    expect(t.loaded).toEqual(["main"]);
    expect(t.env.apiClient.config.apiURL).toBe("http://127.0.0.1:9/v1/");
    expect(t.env.apiClient.token()).toBe("t1");
  });

  it.each([
    ["notify", "", "notify"],
    ["live", "", "live"],
    ["main", "#/live?url=x", "live"],
  ])("the %s window with hash %j renders %s; no module, no start", async (label, hash, view) => {
    const t = env(label, { hash: () => hash });
    expect(await startApplication(t.env)).toBe(view);
    vi.runAllTimers();
    expect(t.rendered).toEqual([view]);
    expect(t.loaded).toEqual([view]);
    expect(t.registered).toEqual([]);
    expect(t.calls).toEqual(["version 1.0.0"]);
  });

  it("an unreadable label falls back to the main role", async () => {
    const t = env(new Error("no label"));
    expect(await startApplication(t.env)).toBe("app");
    expect(t.registered).toEqual(["Base", "Login", "Data"]);
  });

  it("follows the history, starts after the render, then shows the login window and fades the loading element out", async () => {
    const t = env("login");
    await startApplication(t.env);
    expect(t.calls).toEqual(["version 1.0.0", "history", "gateway", "listen"]);
    vi.advanceTimersByTime(0);
    expect(t.calls.slice(4)).toEqual(["startup", "show"]);
    expect(document.getElementById("initial-loading")?.style.opacity).toBe("0");
    vi.advanceTimersByTime(300);
    expect(document.getElementById("initial-loading")).toBeNull();
  });

  it("a restored login page starts as at the start but leaves its window as it is", async () => {
    const t = env("login", { restored: true });
    await startApplication(t.env);
    vi.advanceTimersByTime(0);
    expect(t.calls.slice(4)).toEqual(["startup"]);
    expect(document.getElementById("initial-loading")?.style.opacity).toBe("0");
  });

  it("the login window loads its own chunk and registers the later modules once it has started", async () => {
    const t = env("login", {
      modules: () => [{ id: () => "Login", init: () => {} }],
      laterModules: async () => [{ id: () => "Base", init: () => {} }],
    });
    await startApplication(t.env);
    expect(t.loaded).toEqual(["login"]);
    expect(t.registered).toEqual(["Login"]);
    expect(t.rendered).toEqual(["app"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(t.calls.slice(-2)).toEqual(["startup", "show"]);
    expect(t.registered).toEqual(["Login", "Base"]);
  });

  it("a failing start leaves STARTUP ERROR and its message on screen", async () => {
    const error = new Error("<b>boom</b>");
    const t = env("main", {
      startup: () => {
        throw error;
      },
    });
    await startApplication(t.env);
    vi.advanceTimersByTime(1000);
    const loading = document.getElementById("initial-loading");
    expect(loading?.querySelector("pre")?.textContent).toBe(
      `STARTUP ERROR: <b>boom</b>\n\n${error.stack}`,
    );
    expect(loading?.querySelector("b")).toBeNull();
  });

  it("a login window whose start failed is shown all the same, with the error left on screen", async () => {
    const t = env("login", {
      startup: () => {
        throw new Error("boom");
      },
    });
    await startApplication(t.env);
    vi.advanceTimersByTime(1000);
    expect(t.calls).toContain("show");
    expect(document.querySelector("#initial-loading pre")?.textContent).toMatch(
      /^STARTUP ERROR: boom/,
    );
  });
});

describe("page shell", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    shell();
  });
  afterEach(() => vi.useRealTimers());

  it("cycles the dots every 500 ms", () => {
    const stop = startLoadingDots();
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      vi.advanceTimersByTime(500);
      seen.push(document.getElementById("loading-dots")?.textContent ?? "");
    }
    stop();
    expect(seen).toEqual(["..", "...", ".", ".."]);
  });

  it("stops cycling once the loading element is gone", () => {
    startLoadingDots();
    expect(vi.getTimerCount()).toBe(1);
    document.getElementById("initial-loading")?.remove();
    vi.advanceTimersByTime(500);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("writes errors as text", () => {
    expect(
      uncaughtErrorText({
        message: "<img src=x onerror=alert(1)>",
        filename: "a.js",
        lineno: 3,
        colno: 4,
      }),
    ).toBe("ERROR: <img src=x onerror=alert(1)>\na.js:3:4");
    expect(uncaughtErrorText({ message: "m" })).toBe("ERROR: m\n::");
    expect(unhandledRejectionText({ msg: "服务错误" })).toBe("UNHANDLED PROMISE: 服务错误");
    expect(unhandledRejectionText("plain")).toBe("UNHANDLED PROMISE: plain");
    expect(showShellError("<i>x</i>")).toBe(true);
    expect(document.querySelector("#initial-loading i")).toBeNull();
    document.getElementById("initial-loading")?.remove();
    expect(showShellError("late")).toBe(false);
  });

  it("shows an unhandled rejection in the loading element", () => {
    installShellErrorHandlers(window);
    const event = new Event("unhandledrejection") as Event & { reason: unknown };
    event.reason = { message: "lost" };
    window.dispatchEvent(event);
    expect(document.querySelector("#initial-loading pre")?.textContent).toBe(
      "UNHANDLED PROMISE: lost",
    );
  });
});
