import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_GATEWAY_BIND_ADDR,
  GatewaySettingsModel,
  testLines,
  type SettingsEnv,
} from "./gateway_settings_model";

type Handler = (args?: Record<string, unknown>) => unknown;

/** The default token the program's build would hand the page. */
const BUILD_TOKEN = "build-default-token-22";

function setup(handlers: Record<string, Handler> = {}, desktop = true) {
  const calls: { cmd: string; args?: Record<string, unknown> }[] = [];
  const toasts: [string, string][] = [];
  const close = vi.fn();
  const copied: string[] = [];
  const log = { info: vi.fn(), warn: vi.fn(), error: vi.fn() };
  const env: SettingsEnv = {
    desktop,
    defaultToken: BUILD_TOKEN,
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) throw `command ${cmd} not found`;
      return handler(args);
    },
    toast: (kind, text) => toasts.push([kind, text]),
    copy: async (text) => {
      if (handlers.copyFails) throw new Error("denied");
      copied.push(text);
    },
    close,
    log,
  };
  const model = new GatewaySettingsModel(env);
  return { model, calls, toasts, close, copied, log };
}

const saved = { enabled: true, bindAddr: "127.0.0.1:9100", bearerToken: "tok-1" };
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("gateway settings model", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] }));
  afterEach(() => vi.useRealTimers());

  it("shows the starting values until the settings load, then the loaded ones", async () => {
    let answer: (value: unknown) => void = () => {};
    const t = setup({
      get_gateway_settings: () => new Promise((resolve) => (answer = resolve)),
      get_gateway_status: () => ({ connectedCount: 0, authenticatedCount: 0 }),
    });
    t.model.start();
    expect(t.model.state).toMatchObject({
      loading: true,
      enabled: true,
      bindAddr: DEFAULT_GATEWAY_BIND_ADDR,
      bearerToken: BUILD_TOKEN,
    });
    answer({ enabled: false, bindAddr: "127.0.0.1:9100", bearerToken: "tok" });
    await settled();
    expect(t.model.state).toMatchObject({
      loading: false,
      enabled: false,
      bindAddr: "127.0.0.1:9100",
    });
    t.model.stop();
  });

  it("keeps the starting values after a failed load and says so", async () => {
    const t = setup({ get_gateway_status: () => ({}) });
    t.model.start();
    await settled();
    expect(t.model.state.loading).toBe(false);
    expect(t.model.state.bearerToken).toBe(BUILD_TOKEN);
    expect(t.toasts).toEqual([["error", "加载网关设置失败"]]);
    expect(t.log.error).toHaveBeenCalledWith("加载失败", "command get_gateway_settings not found");
    t.model.stop();
  });

  it("polls the status every two seconds while open and drops late answers after closing", async () => {
    let n = 0;
    let late: (value: unknown) => void = () => {};
    const t = setup({
      get_gateway_settings: () => saved,
      get_gateway_status: () => {
        n += 1;
        if (n === 3) return new Promise((resolve) => (late = resolve));
        return { connectedCount: n, authenticatedCount: n - 1 };
      },
    });
    t.model.start();
    await settled();
    expect(t.model.state).toMatchObject({ connectedCount: 1, authenticatedCount: 0 });
    vi.advanceTimersByTime(2000);
    await settled();
    expect(t.model.state).toMatchObject({ connectedCount: 2, authenticatedCount: 1 });
    vi.advanceTimersByTime(2000);
    t.model.stop();
    late({ connectedCount: 9, authenticatedCount: 9 });
    await settled();
    vi.advanceTimersByTime(10_000);
    expect(t.model.state.connectedCount).toBe(2);
    expect(t.calls.filter((c) => c.cmd === "get_gateway_status")).toHaveLength(3);
  });

  it("keeps at most five digits of the port and always the loopback host", () => {
    const t = setup();
    t.model.setPort("9a1b2");
    expect(t.model.state.bindAddr).toBe("127.0.0.1:912");
    t.model.setPort("1234567");
    expect(t.model.state.bindAddr).toBe("127.0.0.1:12345");
  });

  it("refuses a blank token and a port outside 1-65535 before any command", async () => {
    const t = setup({ save_gateway_settings: () => saved });
    t.model.setToken("   ");
    await t.model.save();
    t.model.setToken("tok");
    for (const port of ["0", "65536", "99999", ""]) {
      t.model.setPort(port);
      await t.model.save();
    }
    expect(t.toasts).toEqual([
      ["warning", "访问令牌不能为空"],
      ...Array(4).fill(["warning", "端口需为 1-65535"]),
    ]);
    expect(t.calls).toEqual([]);
  });

  it("saves the form as typed, takes the saved settings and closes", async () => {
    const t = setup({ save_gateway_settings: () => saved });
    t.model.setEnabled(false);
    t.model.setPort("9100");
    t.model.setToken(" tok-1 ");
    await t.model.save();
    expect(t.calls).toEqual([
      {
        cmd: "save_gateway_settings",
        args: { settings: { enabled: false, bearerToken: " tok-1 ", bindAddr: "127.0.0.1:9100" } },
      },
    ]);
    expect(t.model.state).toMatchObject({ ...saved, saving: false });
    expect(t.toasts).toEqual([["success", "已保存"]]);
    expect(t.close).toHaveBeenCalledOnce();
  });

  it("stays open with the form unchanged when saving fails, without the native text", async () => {
    const t = setup({
      save_gateway_settings: () => {
        throw "监听地址无效（示例 127.0.0.1:9000）：x";
      },
    });
    t.model.setPort("8080");
    await t.model.save();
    expect(t.toasts).toEqual([["error", "保存失败"]]);
    expect(t.close).not.toHaveBeenCalled();
    expect(t.model.state).toMatchObject({ bindAddr: "127.0.0.1:8080", saving: false });
  });

  it("regenerates the token into the field only; a failure says so", async () => {
    const t = setup({ generate_gateway_token: () => "varnik-0123456789abcdef4123456789abcdef" });
    t.model.start();
    await t.model.regenerateToken();
    expect(t.model.state.bearerToken).toBe("varnik-0123456789abcdef4123456789abcdef");
    expect(t.calls.filter((c) => c.cmd === "save_gateway_settings")).toEqual([]);
    const failing = setup({});
    failing.model.start();
    await failing.model.regenerateToken();
    expect(failing.model.state.bearerToken).toBe("");
    expect(failing.toasts).toContainEqual(["error", "生成令牌失败"]);
    expect(failing.log.error).toHaveBeenCalledWith("生成 token 失败", expect.anything());
    t.model.stop();
    failing.model.stop();
  });

  it("copies the address and the token, and reports a failed copy", async () => {
    const t = setup();
    await t.model.copyAddress();
    await t.model.copyToken();
    expect(t.copied).toEqual([DEFAULT_GATEWAY_BIND_ADDR, BUILD_TOKEN]);
    const failing = setup({ copyFails: () => true });
    await failing.model.copyToken();
    expect([...t.toasts, ...failing.toasts]).toEqual([
      ["success", "地址已复制"],
      ["success", "令牌已复制"],
      ["error", "复制失败"],
    ]);
  });

  it("tests the listener, or refuses outside the desktop program", async () => {
    const result = { enabled: true, bindAddr: "127.0.0.1:9000", listening: true, clientCount: 1 };
    const t = setup({ test_gateway: () => result });
    t.model.start();
    const running = t.model.test();
    expect(t.model.state.testing).toBe(true);
    await running;
    expect(t.model.state).toMatchObject({ testing: false, testResult: result });
    t.model.stop();

    const browser = setup({}, false);
    browser.model.start();
    expect(browser.model.state.loading).toBe(false);
    await browser.model.test();
    await browser.model.save();
    expect(browser.toasts).toEqual([
      ["warning", "仅桌面客户端支持"],
      ["warning", "仅桌面客户端支持"],
    ]);
    expect(browser.calls).toEqual([]);
  });
});

describe("test result lines", () => {
  it("reads each line from the result", () => {
    expect(
      testLines({ enabled: true, bindAddr: "127.0.0.1:9000", listening: true, clientCount: 1 }),
    ).toEqual([
      { level: "ok", text: "网关开关已启用" },
      { level: "ok", text: "端口 127.0.0.1:9000 可达" },
      { level: "ok", text: "1 个 WebSocket 客户端已连接" },
    ]);
    expect(
      testLines({ enabled: false, bindAddr: "127.0.0.1:9100", listening: false, clientCount: 0 }),
    ).toEqual([
      { level: "error", text: "网关开关已禁用" },
      { level: "error", text: "端口 127.0.0.1:9100 不可达，可能被占用或启动失败" },
      { level: "warn", text: "暂无 WebSocket 客户端连接（外部程序未启动或未认证）" },
    ]);
  });
});
