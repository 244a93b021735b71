// Application settings and the theme switch. The style sheet's dark palette keys on the body's
// `theme-mode` attribute.

import { StorageKeys, type StorageService } from "../storage";

export const ThemeMode = { light: 0, dark: 1 } as const;
export type ThemeMode = (typeof ThemeMode)[keyof typeof ThemeMode];

export class VnConfig {
  appName = "Varnik";
  appVersion = "0.0.0";
  themeColor = "#8E9DA8";
  /** The QR code's foreground. */
  codeColor = "#121212";
  secondColor = "rgba(232, 234, 237)";
  pageSize = 15;
  pageSizeOfMessage = 30;
  fileHelperUID = "fileHelper";
  systemUID = "u_10000";
  private mode: ThemeMode = ThemeMode.light;

  constructor(
    private readonly storage: StorageService,
    private readonly onThemeChange: () => void,
    private readonly body: () => HTMLElement | null = () =>
      typeof document === "undefined" ? null : document.body,
  ) {}

  get themeMode(): ThemeMode {
    return this.mode;
  }

  set themeMode(mode: ThemeMode) {
    this.mode = mode;
    const body = this.body();
    if (mode === ThemeMode.dark) body?.setAttribute("theme-mode", "dark");
    else body?.removeAttribute("theme-mode");
    this.storage.setItem(StorageKeys.themeMode, mode === ThemeMode.dark ? "1" : "0");
    this.onThemeChange();
  }
}

/** Settings the service gives at start; defaults apply until they arrive. */
export class VnRemoteConfig {
  /** The service's revoke window in seconds. */
  revokeSecond = 120;
  requestSuccess = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  /** GET common/appconfig, repeated 3 s after each failure until one succeeds. */
  startRequest(get: (path: string) => Promise<unknown>): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    get("common/appconfig").then(
      (answer) => {
        this.requestSuccess = true;
        const revoke = (answer as { revoke_second?: unknown } | null)?.revoke_second;
        if (typeof revoke === "number") this.revokeSecond = revoke;
      },
      () => {
        this.timer = setTimeout(() => this.startRequest(get), 3000);
      },
    );
  }
}
