// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { StorageService } from "../../storage";
import { ensureNotificationPermission, notificationIsClose, setNotificationIsClose } from "./";
import { TipsAudio, type TipSound } from "./tips_audio";

describe("the message sound", () => {
  /** A sound whose deferred restarts wait in `later` until the test runs them. */
  function recordedSound() {
    const calls: string[] = [];
    const later: (() => void)[] = [];
    const output = { ready: true };
    const create = vi.fn((src: string): TipSound => {
      calls.push(`create ${src}`);
      return {
        stop: () => calls.push("stop"),
        play: () => calls.push("play"),
        ready: () => output.ready,
      };
    });
    const audio = new TipsAudio({ create, defer: (run) => later.push(run) }, "msg-tip.mp3");
    const endTask = () => later.splice(0).forEach((run) => run());
    return { audio, calls, create, endTask, output };
  }

  it("makes one sound object on first use and plays it from the start every time", () => {
    const { audio, calls, create, endTask } = recordedSound();
    audio.play();
    endTask();
    audio.play();
    endTask();
    expect(create).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(["create msg-tip.mp3", "stop", "play", "stop", "play"]);
  });

  it("restarts once for the calls of one task", () => {
    const { audio, calls, endTask } = recordedSound();
    for (let i = 0; i < 50; i++) audio.play();
    expect(calls).toEqual([]);
    endTask();
    expect(calls).toEqual(["create msg-tip.mp3", "stop", "play"]);
    audio.play();
    endTask();
    expect(calls.slice(3)).toEqual(["stop", "play"]);
  });

  it("makes the sound object ahead of the first play when asked, once", () => {
    const { audio, calls, create, endTask } = recordedSound();
    audio.prepare();
    audio.prepare();
    expect(calls).toEqual(["create msg-tip.mp3"]);
    audio.play();
    endTask();
    expect(create).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(["create msg-tip.mp3", "stop", "play"]);
  });

  it("asks for one play while the sound cannot start, however many messages arrive", () => {
    const { audio, calls, endTask, output } = recordedSound();
    output.ready = false;
    for (let task = 0; task < 1000; task++) {
      audio.play();
      endTask();
    }
    expect(calls).toEqual(["create msg-tip.mp3", "stop", "play"]);
    output.ready = true;
    audio.play();
    endTask();
    audio.play();
    endTask();
    expect(calls.slice(3)).toEqual(["stop", "play", "stop", "play"]);
  });

  it("stays silent when no sound can be made", async () => {
    const silent = new TipsAudio({
      create: () => {
        throw new Error("no audio");
      },
      defer: (run) => queueMicrotask(run),
    });
    expect(() => silent.play()).not.toThrow();
    await Promise.resolve(); // the restart ran, and threw nothing out
  });
});

describe("the notification switch", () => {
  it("writes NotificationIsClose at once, and sign-out keeps it", () => {
    setNotificationIsClose(true);
    expect(notificationIsClose()).toBe(true);
    expect(localStorage.getItem("NotificationIsClose")).toBe("1");
    StorageService.shared.clearUserCache();
    expect(localStorage.getItem("NotificationIsClose")).toBe("1");
    setNotificationIsClose(false);
    expect(notificationIsClose()).toBe(false);
    expect(localStorage.getItem("NotificationIsClose")).toBe("");
  });
});

describe("the notification permission at page load", () => {
  const logger = () => ({ info: vi.fn(), warn: vi.fn(), error: vi.fn() });

  it("asks only when it is not granted, and logs the answer", async () => {
    const requestPermission = vi.fn(() => Promise.resolve("granted"));
    const granted = logger();
    await ensureNotificationPermission(
      async () => ({ isPermissionGranted: async () => true, requestPermission }),
      granted,
    );
    expect(requestPermission).not.toHaveBeenCalled();
    expect(granted.info).toHaveBeenCalled();

    const asked = logger();
    await ensureNotificationPermission(
      async () => ({ isPermissionGranted: async () => false, requestPermission }),
      asked,
    );
    expect(requestPermission).toHaveBeenCalledTimes(1);
    expect(asked.info).toHaveBeenCalledWith("请求通知权限结果", "granted");
  });

  it("warns when the plug-in cannot be loaded or refuses", async () => {
    const failedLoad = logger();
    await ensureNotificationPermission(() => Promise.reject(new Error("gone")), failedLoad);
    expect(failedLoad.warn).toHaveBeenCalledWith("加载通知插件失败", expect.any(Error));
    const refused = logger();
    await ensureNotificationPermission(
      async () => ({
        isPermissionGranted: () => Promise.reject("not allowed"),
        requestPermission: async () => "denied",
      }),
      refused,
    );
    expect(refused.warn).toHaveBeenCalled();
  });
});
