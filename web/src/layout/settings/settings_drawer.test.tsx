// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { MainVM } from "../main_vm";
import { SettingsDrawerView, type DrawerPage } from "./SettingsDrawerView";

function mount(over: Partial<DrawerPage> = {}) {
  const vm = new MainVM({
    menusList: () => [],
    currentPath: () => "/",
    appVersion: () => "1.0.0",
    userAgent: () => "",
    desktop: () => true,
    setCurrentPath: () => {},
    get: async () => ({}),
  });
  vm.setFlag("settingSelected", true);
  const page: DrawerPage = {
    uid: "u_me",
    name: "",
    dark: false,
    notificationsOn: true,
    appVersion: "1.0.0",
    setDark: vi.fn(),
    setNotifications: vi.fn(),
    refreshOwnRecord: vi.fn(async () => {}),
    openWallet: vi.fn(),
    logout: vi.fn(async () => {}),
    clearCache: vi.fn(async () => 0),
    clearAvatarMemory: vi.fn(),
    ...over,
  };
  render(<SettingsDrawerView vm={vm} cache={{ bytes: 0, reload: () => {} }} page={page} />);
  return { vm, page };
}

describe("the settings drawer", () => {
  it.each([
    [
      "the 夜间模式 switch",
      () => screen.getByRole("switch", { name: "夜间模式" }),
      "setDark",
      true,
    ],
    ["the 夜间模式 row", () => screen.getByText("夜间模式"), "setDark", true],
    [
      "the 桌面通知 switch",
      () => screen.getByRole("switch", { name: "桌面通知" }),
      "setNotifications",
      false,
    ],
    ["the 桌面通知 row", () => screen.getByText("桌面通知"), "setNotifications", false],
  ] as const)("%s flips its setting once", (_name, target, setter, value) => {
    const { page } = mount();
    fireEvent.click(target());
    expect(page[setter]).toHaveBeenCalledTimes(1);
    expect(page[setter]).toHaveBeenCalledWith(value);
  });

  it("the header shows 未命名 for a user without a name and opens the profile once the record is in", async () => {
    let arrive = () => {};
    const { vm } = mount({ refreshOwnRecord: () => new Promise<void>((done) => (arrive = done)) });
    fireEvent.click(screen.getByText("未命名"));
    expect(vm.settingSelected).toBe(false);
    expect(vm.showMeInfo).toBe(false);
    arrive();
    await waitFor(() => expect(vm.showMeInfo).toBe(true));
  });
});
