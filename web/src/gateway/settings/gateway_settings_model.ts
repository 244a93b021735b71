// The gateway settings dialog's state and actions: load, status polling, port editing, token
// regeneration, the listener test and saving. All work goes through the gateway's commands.

import type { Logger } from "../../lib/log";
import type { GatewaySettings, GatewayStatus, GatewayTestResult } from "../records";

export const DEFAULT_GATEWAY_BIND_ADDR = "127.0.0.1:9000";
export const STATUS_POLL_MS = 2000;
const HOST = "127.0.0.1";

export type ToastKind = "success" | "error" | "warning";

export interface SettingsEnv {
  /** False outside the desktop program. */
  desktop: boolean;
  /** The gateway's default token as the program's build sets it, shown until the settings load. */
  defaultToken: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  toast(kind: ToastKind, text: string): void;
  copy(text: string): Promise<void>;
  close(): void;
  log: Logger;
}

export interface SettingsState {
  loading: boolean;
  saving: boolean;
  testing: boolean;
  testResult: GatewayTestResult | undefined;
  connectedCount: number;
  authenticatedCount: number;
  enabled: boolean;
  bindAddr: string;
  bearerToken: string;
}

export type TestLevel = "ok" | "warn" | "error";

export interface TestLine {
  level: TestLevel;
  text: string;
}

/** The part of an address after its first ":". */
export function portOf(bindAddr: string): string {
  const at = bindAddr.indexOf(":");
  return at < 0 ? "" : bindAddr.slice(at + 1);
}

/** The three lines of a test result: the switch, the port, the clients. */
export function testLines(result: GatewayTestResult): TestLine[] {
  const { enabled, bindAddr } = result;
  return [
    enabled ? { level: "ok", text: "网关开关已启用" } : { level: "error", text: "网关开关已禁用" },
    result.listening
      ? { level: "ok", text: `端口 ${bindAddr} 可达` }
      : { level: "error", text: `端口 ${bindAddr} 不可达，可能被占用或启动失败` },
    result.clientCount > 0
      ? { level: "ok", text: `${result.clientCount} 个 WebSocket 客户端已连接` }
      : { level: "warn", text: "暂无 WebSocket 客户端连接（外部程序未启动或未认证）" },
  ];
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** What the dialog shows until the real settings have loaded. */
function startingState(defaultToken: string): SettingsState {
  return {
    loading: true,
    saving: false,
    testing: false,
    testResult: undefined,
    connectedCount: 0,
    authenticatedCount: 0,
    enabled: true,
    bindAddr: DEFAULT_GATEWAY_BIND_ADDR,
    bearerToken: defaultToken,
  };
}

export class GatewaySettingsModel {
  private current: SettingsState;
  private readonly listeners = new Set<() => void>();
  private timer: ReturnType<typeof setInterval> | undefined;
  private open = false;

  constructor(private readonly env: SettingsEnv) {
    this.current = startingState(env.defaultToken);
  }

  get state(): SettingsState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The dialog opened: load the settings and poll the status while it stays open. */
  start(): void {
    if (this.open) return;
    this.open = true;
    if (!this.env.desktop) {
      this.set({ loading: false });
      return;
    }
    void this.load();
    void this.pollStatus();
    this.timer = setInterval(() => void this.pollStatus(), STATUS_POLL_MS);
  }

  /** The dialog closed: no more polling, and answers still on their way are dropped. */
  stop(): void {
    this.open = false;
    clearInterval(this.timer);
    this.timer = undefined;
  }

  setEnabled(enabled: boolean): void {
    this.set({ enabled });
  }

  /** Keeps digits only, at most five; the host is always 127.0.0.1 once the port is edited. */
  setPort(typed: string): void {
    const digits = typed.replace(/\D/g, "").slice(0, 5);
    this.set({ bindAddr: `${HOST}:${digits}` });
  }

  setToken(bearerToken: string): void {
    this.set({ bearerToken });
  }

  copyAddress(): Promise<void> {
    return this.copy(this.current.bindAddr, "地址");
  }

  copyToken(): Promise<void> {
    return this.copy(this.current.bearerToken, "令牌");
  }

  async regenerateToken(): Promise<void> {
    if (!this.env.desktop) return;
    this.set({ bearerToken: "" });
    try {
      const token = await this.env.invoke("generate_gateway_token");
      if (this.open && typeof token === "string") this.set({ bearerToken: token });
    } catch (error) {
      this.env.log.error("生成 token 失败", error);
      this.env.toast("error", "生成令牌失败");
    }
  }

  async test(): Promise<void> {
    if (!this.env.desktop) {
      this.env.toast("warning", "仅桌面客户端支持");
      return;
    }
    this.set({ testing: true });
    try {
      const result = (await this.env.invoke("test_gateway")) as GatewayTestResult;
      if (this.open) this.set({ testResult: result });
    } catch (error) {
      this.env.log.error("测试失败", error);
      this.env.toast("error", "测试失败");
    } finally {
      this.set({ testing: false });
    }
  }

  async save(): Promise<void> {
    if (!this.env.desktop) {
      this.env.toast("warning", "仅桌面客户端支持");
      return;
    }
    const { enabled, bearerToken, bindAddr } = this.current;
    if (bearerToken.trim() === "") {
      this.env.toast("warning", "访问令牌不能为空");
      return;
    }
    const port = portOf(bindAddr);
    const number = Number(port);
    if (!/^\d+$/.test(port) || number < 1 || number > 65535) {
      this.env.toast("warning", "端口需为 1-65535");
      return;
    }
    this.set({ saving: true });
    try {
      const saved = (await this.env.invoke("save_gateway_settings", {
        settings: { enabled, bearerToken, bindAddr },
      })) as GatewaySettings;
      this.putSettings(saved);
      this.env.toast("success", "已保存");
      this.env.close();
    } catch (error) {
      this.env.log.error("保存失败", error);
      this.env.toast("error", "保存失败");
    } finally {
      this.set({ saving: false });
    }
  }

  private async load(): Promise<void> {
    try {
      const settings = (await this.env.invoke("get_gateway_settings")) as GatewaySettings;
      if (this.open) this.putSettings(settings);
    } catch (error) {
      this.env.log.error("加载失败", error);
      this.env.toast("error", "加载网关设置失败");
    } finally {
      this.set({ loading: false });
    }
  }

  private async pollStatus(): Promise<void> {
    try {
      const status = (await this.env.invoke("get_gateway_status")) as GatewayStatus;
      if (!this.open) return;
      this.set({
        connectedCount: count(status?.connectedCount),
        authenticatedCount: count(status?.authenticatedCount),
      });
    } catch {
      // the next poll tries again
    }
  }

  private putSettings(settings: GatewaySettings | null | undefined): void {
    if (!settings) return;
    this.set({
      enabled: settings.enabled === true,
      bindAddr: typeof settings.bindAddr === "string" ? settings.bindAddr : this.current.bindAddr,
      bearerToken:
        typeof settings.bearerToken === "string" ? settings.bearerToken : this.current.bearerToken,
    });
  }

  private async copy(text: string, what: string): Promise<void> {
    try {
      await this.env.copy(text);
      this.env.toast("success", `${what}已复制`);
    } catch {
      this.env.toast("error", "复制失败");
    }
  }

  private set(patch: Partial<SettingsState>): void {
    this.current = { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
