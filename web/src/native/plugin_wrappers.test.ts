// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mockDialogPlugin, save } from "./dialog";
import { installMockNative, type MockNative } from "./mock";
import {
  isPermissionGranted,
  mockNotificationPlugin,
  requestPermission,
  sendNotification,
} from "./notification";
import { mockProcessPlugin, relaunch } from "./process";
import { checkUpdate, downloadAndInstall, mockUpdaterPlugin } from "./updater";

let mock: MockNative;
let uninstall: () => void;

beforeEach(() => {
  ({ mock, uninstall } = installMockNative("main"));
});
afterEach(() => uninstall());

describe("plug-in wrappers", () => {
  it("saves through the dialog", async () => {
    mockDialogPlugin(mock, ["/home/u/report.pdf", null]);
    const path = await save({ title: "保存文件", defaultPath: "report.pdf" });
    expect(path).toBe("/home/u/report.pdf");
    await expect(save()).resolves.toBeNull();
    expect(mock.callsOf("plugin")[0]?.args).toEqual({
      title: "保存文件",
      defaultPath: "report.pdf",
    });
  });

  it("checks, installs and relaunches", async () => {
    const update = { version: "1.1.0", currentVersion: "1.0.0", date: null, body: "notes" };
    const counts = mockUpdaterPlugin(mock, update);
    const relaunches = mockProcessPlugin(mock);
    await expect(checkUpdate()).resolves.toEqual(update);
    await downloadAndInstall();
    await relaunch();
    expect(counts).toEqual({ checks: 1, installs: 1 });
    expect(relaunches.relaunches).toBe(1);
  });

  it("reports no update and refuses to install nothing", async () => {
    mockUpdaterPlugin(mock, null);
    await expect(checkUpdate()).resolves.toBeNull();
    await expect(downloadAndInstall()).rejects.toBe("no update available");
  });

  it("asks for and uses the notification permission", async () => {
    const shown = mockNotificationPlugin(mock);
    await expect(isPermissionGranted()).resolves.toBe(true);
    await expect(requestPermission()).resolves.toBe("granted");
    await sendNotification({ title: "新消息", body: "你好" });
    await sendNotification("only a title");
    expect(shown).toEqual([{ title: "新消息", body: "你好" }, { title: "only a title" }]);
  });

  it("rejects plug-in calls that are not scripted, as the program refuses ungranted ones", async () => {
    await expect(relaunch()).rejects.toBe("process.relaunch not allowed on window main");
  });
});
