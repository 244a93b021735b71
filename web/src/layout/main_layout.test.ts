import { describe, expect, it, vi } from "vitest";
import type { Menus } from "../core/menus_manager";
import { Conversation } from "../im/managers/conversation";
import { Channel } from "../im/model/channel";
import { MainVM, readVersionAnswer, versionPlatform, type MainDeps } from "./main_vm";
import { chatBadge } from "./menus.page";
import { installUpdate } from "./update_offer";
import { eventually } from "../lib/testing/eventually";

const menus: Menus[] = [
  { id: "chat", routePath: "/", title: "会话" },
  { id: "contacts", routePath: "/contacts", title: "通讯录" },
];

function deps(over: Partial<MainDeps> = {}): MainDeps {
  return {
    menusList: () => menus,
    currentPath: () => "/",
    appVersion: () => "1.0.0",
    userAgent: () => "Mozilla/5.0 (X11; Linux x86_64)",
    desktop: () => true,
    setCurrentPath: () => {},
    get: async () => ({}),
    ...over,
  };
}

describe("version check", () => {
  it.each([
    [false, "Linux x86_64", "web"],
    [true, "Windows NT 10.0", "windows"],
    [true, "Macintosh; Intel Mac OS X", "macos"],
    [true, "X11; Linux x86_64", "linux"],
    [true, "Linux; Android 14", "windows"],
  ])("desktop %s, %s: %s", (desktop, agent, platform) => {
    expect(versionPlatform(desktop, agent)).toBe(platform);
  });

  it.each([
    [{ app_version: "1.0.1", update_desc: "修复" }, true],
    [{ app_version: "0.9.0" }, true],
    [{ app_version: "1.0.0" }, false],
    [{}, false],
    [null, false],
  ])("answer %j: new version %s", (answer, expected) => {
    expect(readVersionAnswer(answer, "1.0.0").hasNewVersion).toBe(expected);
  });

  it("asks for the platform and version on mount and selects the current menu", async () => {
    const get = vi.fn(async () => ({ app_version: "2.0.0", update_desc: "新功能" }));
    const vm = new MainVM(deps({ get }));
    vm.didMount();
    await eventually(() => expect(vm.hasNewVersion).toBe(true));
    expect(get).toHaveBeenCalledWith("common/appversion/linux/1.0.0");
    expect(vm.currentMenus?.id).toBe("chat");
    expect(vm.lastVersionInfo).toEqual({ appVersion: "2.0.0", updateDesc: "新功能" });
  });

  it("a failed check leaves no new version", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const vm = new MainVM(
      deps({
        get: async () => {
          throw new Error("offline");
        },
      }),
    );
    await vm.checkVersion();
    expect(vm.hasNewVersion).toBe(false);
    vi.restoreAllMocks();
  });
});

describe("menus", () => {
  it("keeps every route shown so far once, in first-selection order", () => {
    const paths: string[] = [];
    const vm = new MainVM(deps({ setCurrentPath: (p) => paths.push(p) }));
    const [chat, contacts] = menus as [Menus, Menus];
    vm.selectMenu(chat);
    vm.selectMenu(contacts);
    vm.selectMenu(chat);
    expect(vm.historyRoutePaths).toEqual(["/", "/contacts"]);
    expect(paths).toEqual(["/", "/contacts", "/"]);
    expect(vm.currentMenus?.id).toBe("chat");
  });

  it("the chat badge counts every unread message but those of live rooms", () => {
    const of = (type: number, unread: number) => {
      const c = new Conversation();
      c.channel = new Channel(`c${type}`, type);
      c.unread = unread;
      return c;
    };
    expect(chatBadge([of(1, 3), of(2, 1000), of(9, 50)])).toBe(1003);
  });
});

describe("update offer", () => {
  it.each([
    { name: "installed and relaunched", install: async () => {}, relaunched: true, done: true },
    {
      name: "a failed install keeps the offer and does not relaunch",
      install: async () => {
        throw "signature does not verify";
      },
      relaunched: false,
      done: false,
    },
  ])("$name", async ({ install, relaunched, done }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const relaunch = vi.fn(async () => {});
    const result = await installUpdate({
      check: async () => null,
      downloadAndInstall: install,
      relaunch,
    });
    expect(result).toBe(done);
    expect(relaunch.mock.calls.length > 0).toBe(relaunched);
    vi.restoreAllMocks();
  });
});
