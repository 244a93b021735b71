// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { StorageService } from "../../storage";
import { ensureNotificationPermission, notificationIsClose, setNotificationIsClose } from "./";
import { TipsAudio, type TipSound } from "./tips_audio";

describe("the message sound", () => {
  /** A sound whose deferred restarts wait in `later`, and whose own tasks wait in `tasks`, until
   *  the test runs them. */
  function recordedSound() {
    const calls: string[] = [];
    const later: (() => void)[] = [];
    const tasks: (() => void)[] = [];
    const output = { ready: true };
    const create = vi.fn((src: string): TipSound => {
      calls.push(`create ${src}`);
      return {
        stop: () => calls.push("stop"),
        play: () => calls.push("play"),
        ready: () => output.ready,
      };
    });
    const audio = new TipsAudio(
      {
        openOutput: () => calls.push("output"),
        create,
        defer: (run) => later.push(run),
        nextTask: (run) => tasks.push(run),
      },
      "msg-tip.mp3",
    );
    const endTask = () => later.splice(0).forEach((run) => run());
    /** Runs the tasks queued until none is left; how many ran. */
    const runTasks = () => {
      let ran = 0;
      for (let task = tasks.shift(); task; task = tasks.shift(), ran++) task();
      return ran;
    };
    const runOneTask = () => tasks.shift()?.();
    return { audio, calls, create, endTask, runTasks, runOneTask, output };
  }

  it("makes the sound on first use, a step a task after the message's own, and plays it from the start every time", () => {
    const { audio, calls, create, endTask, runTasks } = recordedSound();
    audio.play();
    endTask();
    expect(calls).toEqual([]);
    expect(runTasks()).toBe(2);
    audio.play();
    endTask();
    expect(create).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(["output", "create msg-tip.mp3", "stop", "play", "stop", "play"]);
  });

  it("restarts once for the calls of one task, and once for all the plays made while it is being made", () => {
    const { audio, calls, endTask, runTasks, runOneTask } = recordedSound();
    for (let i = 0; i < 50; i++) audio.play();
    endTask();
    runOneTask(); // the output; a message arrives before the sound object is made
    audio.play();
    endTask();
    runTasks();
    expect(calls).toEqual(["output", "create msg-tip.mp3", "stop", "play"]);
    audio.play();
    endTask();
    expect(calls.slice(4)).toEqual(["stop", "play"]);
  });

  it("makes the sound ahead of the first play through its steps, once, and plays at once then", () => {
    const { audio, calls, create, endTask, runTasks } = recordedSound();
    const steps = audio.preparation();
    expect(steps).toHaveLength(2);
    steps.forEach((step) => step());
    audio.preparation().forEach((step) => step());
    expect(calls).toEqual(["output", "create msg-tip.mp3"]);
    audio.play();
    endTask();
    expect(runTasks()).toBe(0);
    expect(create).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(["output", "create msg-tip.mp3", "stop", "play"]);
  });

  it("asks for one play while the sound cannot start, however many messages arrive", () => {
    const { audio, calls, endTask, runTasks, output } = recordedSound();
    output.ready = false;
    for (let task = 0; task < 1000; task++) {
      audio.play();
      endTask();
      runTasks();
    }
    expect(calls).toEqual(["output", "create msg-tip.mp3", "stop", "play"]);
    output.ready = true;
    audio.play();
    endTask();
    audio.play();
    endTask();
    expect(calls.slice(4)).toEqual(["stop", "play", "stop", "play"]);
  });

  it("stays silent when no sound can be made, and tries again at the next play", async () => {
    const create = vi.fn((): TipSound => {
      throw new Error("no audio");
    });
    const tasks: (() => void)[] = [];
    const silent = new TipsAudio({
      openOutput: () => {
        throw new Error("no audio output");
      },
      create,
      defer: (run) => queueMicrotask(run),
      nextTask: (run) => tasks.push(run),
    });
    const runTasks = () => {
      for (let task = tasks.shift(); task; task = tasks.shift()) task();
    };
    expect(() => silent.play()).not.toThrow();
    await Promise.resolve(); // the task's end: the restart asks for the sound's steps
    expect(runTasks).not.toThrow();
    silent.play();
    await Promise.resolve();
    runTasks();
    expect(create).toHaveBeenCalledTimes(2);
    expect(tasks).toEqual([]);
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
