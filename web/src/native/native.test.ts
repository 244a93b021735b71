// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { decodeBase64, encodeBase64 } from "../lib/base64";
import { headerValue, httpFetch } from "./http";
import {
  convertFileSrc,
  currentWindow,
  emit,
  emitTo,
  hasNativeBridge,
  invoke,
  listen,
  plugin,
  windowLabel,
} from "./index";
import { installMockNative, type MockNative } from "./mock";
import { eventually } from "../lib/testing/eventually";

let mock: MockNative;
let uninstall: () => void;

beforeEach(() => {
  ({ mock, uninstall } = installMockNative("main"));
});
afterEach(() => uninstall());

describe("native bridge", () => {
  it("reports the window label and the bridge", () => {
    expect(hasNativeBridge()).toBe(true);
    expect(windowLabel()).toBe("main");
  });

  it("resolves and rejects commands with the scripted answers", async () => {
    mock.onInvoke("echo", (args) => args);
    mock.onInvoke("fails", () => {
      throw new Error("bad thing");
    });
    await expect(invoke("echo", { a: 1 })).resolves.toEqual({ a: 1 });
    await expect(invoke("fails")).rejects.toBe("bad thing");
    await expect(invoke("missing")).rejects.toBe("command missing not found");
    expect(mock.callsOf("invoke").map((c) => c.cmd)).toEqual(["echo", "fails", "missing"]);
  });

  it("delivers events to listeners until they unlisten", () => {
    const seen: unknown[] = [];
    const unlisten = listen("ping", (e) => seen.push(e.payload));
    mock.deliver("ping", 1);
    emit("ping", 2);
    emitTo("main", "ping", 3);
    emitTo("login", "ping", 4);
    unlisten();
    mock.deliver("ping", 5);
    expect(seen).toEqual([1, 2, 3]);
    expect(mock.listenerCount("ping")).toBe(0);
    expect(mock.callsOf("emit")).toEqual([
      { kind: "emit", event: "ping", payload: 2 },
      { kind: "emit", event: "ping", payload: 3, target: "main" },
      { kind: "emit", event: "ping", payload: 4, target: "login" },
    ]);
  });

  it("records window operations and answers queries", async () => {
    mock.onWindow("is_maximized", () => true);
    await currentWindow.show();
    await currentWindow.setFullscreen(true);
    await expect(currentWindow.isMaximized()).resolves.toBe(true);
    expect(mock.callsOf("window")).toEqual([
      { kind: "window", op: "show", args: {} },
      { kind: "window", op: "set_fullscreen", args: { fullscreen: true } },
      { kind: "window", op: "is_maximized", args: {} },
    ]);
  });

  it("holds the window's closes while a close handler is registered and lets them go on after", async () => {
    const ops = () =>
      mock
        .callsOf("window")
        .map((c) =>
          c.op === "hold_close" ? `hold ${String((c.args as { hold: boolean }).hold)}` : c.op,
        );
    let finishLeave = () => {};
    const first = currentWindow.onCloseRequested(
      () => new Promise<void>((resolve) => (finishLeave = resolve)),
    );
    const second = currentWindow.onCloseRequested(() => {
      throw new Error("a failing handler does not keep the window");
    });
    expect(ops()).toEqual(["hold true"]);
    mock.deliver("varnik://close-requested", {});
    await Promise.resolve();
    expect(ops()).toEqual(["hold true"]);
    finishLeave();
    await eventually(() => expect(ops()).toEqual(["hold true", "finish_close"]));
    first();
    first();
    expect(ops()).toEqual(["hold true", "finish_close"]);
    second();
    expect(ops()).toEqual(["hold true", "finish_close", "hold false"]);
    expect(mock.listenerCount("varnik://close-requested")).toBe(0);
  });

  it("routes plug-in calls to the handlers registered per plug-in", async () => {
    mock.onPlugin("notification", { is_permission_granted: () => true });
    mock.onPlugin("notification", { request_permission: () => "granted" });
    await expect(plugin("notification", "is_permission_granted")).resolves.toBe(true);
    await expect(plugin("notification", "request_permission")).resolves.toBe("granted");
    await expect(plugin("shell", "open")).rejects.toBe("shell.open not allowed on window main");
  });

  it("builds local-file URLs", () => {
    expect(convertFileSrc("/data/chat/a b.png")).toBe(
      "varnik-file://localhost/%2Fdata%2Fchat%2Fa%20b.png",
    );
  });
});

describe("http plug-in", () => {
  it("sends bodies as base64 and decodes the answer", async () => {
    mock.onPlugin("http", {
      fetch: (args) => {
        const req = args as { body: string };
        return {
          status: 201,
          statusText: "Created",
          url: "https://example.test/x",
          headers: [["Content-Type", "text/plain"]],
          body: req.body,
        };
      },
    });
    const answer = await httpFetch({
      url: "https://example.test/x",
      method: "POST",
      headers: [["a", "b"]],
      body: "héllo",
      timeoutMs: 5000,
    });
    expect(new TextDecoder().decode(answer.body)).toBe("héllo");
    expect(answer.status).toBe(201);
    expect(headerValue(answer.headers, "content-type")).toBe("text/plain");
    expect(mock.callsOf("plugin")[0]?.args).toEqual({
      url: "https://example.test/x",
      method: "POST",
      headers: [["a", "b"]],
      body: encodeBase64(new TextEncoder().encode("héllo")),
      timeoutMs: 5000,
    });
  });

  it("sends a null body when there is none", async () => {
    mock.onPlugin("http", {
      fetch: () => ({ status: 204, statusText: "", url: "u", headers: [], body: "" }),
    });
    const answer = await httpFetch({ url: "u", method: "GET" });
    expect(answer.body).toHaveLength(0);
    expect(mock.callsOf("plugin")[0]?.args).toMatchObject({ body: null, headers: [] });
  });

  it.each(["QQ", "QQ=", "Q===", "QQ==\n", "QUJD!", "QU JD"])(
    "refuses malformed base64 %j",
    (text) => {
      expect(decodeBase64(text).ok).toBe(false);
    },
  );

  it.each([[[]], [[0]], [[255, 0, 1]], [Array.from({ length: 40000 }, (_, i) => i & 255)]])(
    "base64 round trip %#",
    (bytes) => {
      const data = Uint8Array.from(bytes);
      const decoded = decodeBase64(encodeBase64(data));
      expect(decoded.ok && Buffer.from(decoded.value).equals(data)).toBe(true);
      expect(encodeBase64(data)).toBe(Buffer.from(data).toString("base64"));
    },
  );
});
