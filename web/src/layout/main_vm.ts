// The main page's view-model: the selected menu and every route shown so far (kept mounted),
// the drawer and dialog flags, and the service's version answer.

import type { Menus } from "../core/menus_manager";
import { ProviderListener } from "../data/provider_listener";
import { consoleLogger } from "../lib/log";

const log = consoleLogger("【MainVM】");

export interface VersionInfo {
  appVersion: string;
  updateDesc: string;
}

export interface MainDeps {
  menusList(): Menus[];
  currentPath(): string;
  appVersion(): string;
  userAgent(): string;
  desktop(): boolean;
  setCurrentPath(path: string): void;
  get(path: string): Promise<unknown>;
}

/** The platform name of the version check. */
export function versionPlatform(desktop: boolean, userAgent: string): string {
  if (!desktop) return "web";
  if (/Mac/i.test(userAgent)) return "macos";
  if (/Linux/i.test(userAgent) && !/Android/i.test(userAgent)) return "linux";
  return "windows";
}

/** The version answer: kept when it names a version; any difference counts as new. */
export function readVersionAnswer(
  answer: unknown,
  running: string,
): { info: VersionInfo | undefined; hasNewVersion: boolean } {
  const record = (answer ?? {}) as { app_version?: unknown; update_desc?: unknown };
  if (typeof record.app_version !== "string" || record.app_version === "") {
    return { info: undefined, hasNewVersion: false };
  }
  const info = {
    appVersion: record.app_version,
    updateDesc: typeof record.update_desc === "string" ? record.update_desc : "",
  };
  return { info, hasNewVersion: info.appVersion !== running };
}

export type Flag =
  "settingSelected" | "showNewVersion" | "hasNewVersion" | "showMeInfo" | "showGatewaySettings";

export class MainVM extends ProviderListener {
  private readonly flags: Record<Flag, boolean> = {
    settingSelected: false,
    showNewVersion: false,
    hasNewVersion: false,
    showMeInfo: false,
    showGatewaySettings: false,
  };
  private current: Menus | undefined;
  historyRoutePaths: string[] = [];
  lastVersionInfo: VersionInfo | undefined;

  constructor(private readonly deps: MainDeps) {
    super();
  }

  get menusList(): Menus[] {
    return this.deps.menusList();
  }

  get currentMenus(): Menus | undefined {
    return this.current;
  }
  set currentMenus(menu: Menus | undefined) {
    this.current = menu;
    if (menu && !this.historyRoutePaths.includes(menu.routePath)) {
      this.historyRoutePaths = [...this.historyRoutePaths, menu.routePath];
    }
    this.notifyListener();
  }

  /** A menu entry was pressed: select it (its route becomes current). */
  selectMenu(menu: Menus): void {
    this.deps.setCurrentPath(menu.routePath);
    this.currentMenus = menu;
  }

  get settingSelected(): boolean {
    return this.flags.settingSelected;
  }
  set settingSelected(v: boolean) {
    this.setFlag("settingSelected", v);
  }
  get showNewVersion(): boolean {
    return this.flags.showNewVersion;
  }
  set showNewVersion(v: boolean) {
    this.setFlag("showNewVersion", v);
  }
  get hasNewVersion(): boolean {
    return this.flags.hasNewVersion;
  }
  set hasNewVersion(v: boolean) {
    this.setFlag("hasNewVersion", v);
  }
  get showMeInfo(): boolean {
    return this.flags.showMeInfo;
  }
  set showMeInfo(v: boolean) {
    this.setFlag("showMeInfo", v);
  }
  get showGatewaySettings(): boolean {
    return this.flags.showGatewaySettings;
  }
  set showGatewaySettings(v: boolean) {
    this.setFlag("showGatewaySettings", v);
  }

  override didMount(): void {
    const path = this.deps.currentPath();
    const menu = this.menusList.find((m) => m.routePath === path);
    if (menu) this.currentMenus = menu;
    void this.checkVersion();
  }

  async checkVersion(): Promise<void> {
    const platform = versionPlatform(this.deps.desktop(), this.deps.userAgent());
    const running = this.deps.appVersion();
    try {
      const answer = await this.deps.get(
        `common/appversion/${encodeURIComponent(platform)}/${encodeURIComponent(running)}`,
      );
      const { info, hasNewVersion } = readVersionAnswer(answer, running);
      this.lastVersionInfo = info;
      this.hasNewVersion = hasNewVersion;
    } catch (error) {
      log.warn("检查版本失败", error);
      this.hasNewVersion = false;
    }
  }

  setFlag(key: Flag, value: boolean): void {
    this.flags[key] = value;
    this.notifyListener();
  }
}
