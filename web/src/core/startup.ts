// The application module's start-up, in order: the REST client's address and token, the
// version, the login window's purge of the sign-in keys, the sign-in record, then what the
// window's role makes of the page. Each role's code is its own chunk, loaded once the role is
// known, so that a window parses only what it shows. The application's own start runs in a
// zero-delay timer after the first render.

import type { APIClient } from "../api";
import { consoleLogger } from "../lib/log";
import type { LoginInfo, StorageService } from "../storage";
import type { Module } from "./module_manager";
import { fadeOutLoading, showShellError, startupErrorText } from "./page_shell";

const log = consoleLogger("【Varnik】");

export interface RoleFlags {
  isLogin: boolean;
  isNotify: boolean;
  isLive: boolean;
}

/** The role flags of a window label; an unreadable label (undefined) sets none. */
export function roleFlags(label: string | undefined): RoleFlags {
  return { isLogin: label === "login", isNotify: label === "notify", isLive: label === "live" };
}

export type RoleView = "notify" | "live" | "app";

/** The code a window loads: the notify or live page, or the application view of its role. */
export type RoleChunk = "notify" | "live" | "login" | "main";

export function roleView(flags: RoleFlags, hash: string): RoleView {
  if (flags.isNotify) return "notify";
  if (flags.isLive || hash.startsWith("#/live")) return "live";
  return "app";
}

export interface StartupEnv {
  apiClient: APIClient;
  apiBase: string;
  loginInfo: LoginInfo;
  storage: StorageService;
  setAppVersion(version: string): void;
  /** The window's label; throws when it cannot be read. */
  readLabel(): string;
  hash(): string;
  desktop: boolean;
  /** The page replaces one whose web process ended, in a window that has been on screen: the
   *  window keeps the visibility it has. */
  restored?: boolean;
  /** Loads the code of the window's role; the members below that belong to it answer after. */
  loadRole(chunk: RoleChunk): Promise<void>;
  /** The modules of the window, in registration order. */
  modules(main: boolean): Module[];
  /** Modules that the window registers once it has started (their code is not needed to show
   *  the window's first screen); none when absent. */
  laterModules?(main: boolean): Promise<Module[]>;
  registerModule(module: Module): void;
  initGatewayBridge(): void;
  /** Subscribes to the native `open-conversation` event (may throw). */
  listenOpenConversation(open: (channelId: string, channelType: number) => void): void;
  openConversation(channelId: string, channelType: number): void;
  render(view: RoleView): void;
  /** Follows the browser history's back/forward and page-show events (the route manager's). */
  watchHistory(): void;
  startup(): void;
  showLoginWindow(): Promise<void>;
  doc: Document;
}

/** Runs the start-up sequence; answers the view the page became once it has rendered. */
export async function startApplication(env: StartupEnv): Promise<RoleView> {
  env.apiClient.config.apiURL = env.apiBase;
  env.apiClient.config.tokenCallback = () => env.loginInfo.token;
  env.setAppVersion("1.0.0");

  let label: string | undefined;
  try {
    label = env.readLabel();
  } catch (error) {
    log.error("读取窗口标签失败", error);
  }
  // A fresh login window never starts signed in.
  if (label === "login") env.storage.clearLoginKeys();
  env.loginInfo.load();

  const flags = roleFlags(label);
  const view = roleView(flags, env.hash());
  if (view !== "app") {
    await env.loadRole(view);
    env.render(view);
    return view;
  }

  const main = !flags.isLogin;
  await env.loadRole(main ? "main" : "login");
  for (const module of env.modules(main)) env.registerModule(module);
  env.watchHistory();
  if (env.desktop) {
    env.initGatewayBridge();
    try {
      env.listenOpenConversation((channelId, channelType) =>
        env.openConversation(channelId, channelType),
      );
    } catch {
      // the window then simply does not open conversations from notifications
    }
  }
  env.render("app");

  setTimeout(() => {
    let failed = false;
    try {
      env.startup();
    } catch (error) {
      failed = true;
      showShellError(startupErrorText(error), env.doc);
    }
    // The login window starts hidden; it is shown with a failed start too, so that the error
    // can be read. A restored page leaves its window as the user or the program left it.
    if (flags.isLogin && env.desktop && !env.restored) {
      env.showLoginWindow().catch((error: unknown) => log.error("显示登录窗口失败", error));
    }
    if (!failed) fadeOutLoading(env.doc);
    env
      .laterModules?.(main)
      .then((modules) => {
        for (const module of modules) env.registerModule(module);
      })
      .catch((error: unknown) => log.error("模块加载失败", error));
  }, 0);
  return view;
}
