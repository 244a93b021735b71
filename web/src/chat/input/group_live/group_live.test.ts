import { describe, expect, it, vi } from "vitest";
import { ChannelInfo } from "../../../im/managers/channel_info";
import { Channel } from "../../../im/model/channel";
import { liveTitle, openLiveWindow, videoUrlOf, watchGroupLive } from "./group_live";
import { eventually } from "../../../lib/testing/eventually";

function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (error: unknown) => void = () => {};
  const promise = new Promise<T>((ok, no) => {
    resolve = ok;
    reject = no;
  });
  return { promise, resolve, reject };
}

function info(channel: Channel, title = "", orgData: Record<string, unknown> = {}) {
  const i = new ChannelInfo();
  i.channel = channel;
  i.title = title;
  i.orgData = orgData;
  return i;
}

describe("the group record's stream address", () => {
  it.each([
    [{ video_url: " http://a/s.flv " }, "http://a/s.flv"],
    [{ video_url: "   " }, ""],
    [{}, ""],
    [{ video_url: 3 }, ""],
    [null, ""],
  ])("%j → %j", (record, url) => {
    expect(videoUrlOf(record)).toBe(url);
  });

  it.each([
    [{ displayName: "显示名" }, "群名", "显示名"],
    [{}, "群名", "群名"],
    [{}, "", "直播"],
  ])("title from %j and %j is %j", (orgData, title, expected) => {
    expect(liveTitle(info(new Channel("g", 2), title, orgData))).toBe(expected);
    expect(liveTitle(undefined)).toBe("直播");
  });
});

describe("following a group's stream address", () => {
  const group = new Channel("g_team", 2);

  function port() {
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    let listener: (i: ChannelInfo) => void = () => {};
    const unlisten = vi.fn();
    return {
      answers,
      report: (i: ChannelInfo) => listener(i),
      unlisten,
      port: {
        groupRecord: vi.fn(() => {
          const answer = deferred<unknown>();
          answers.push(answer);
          return answer.promise;
        }),
        onChannelInfo: (l: (i: ChannelInfo) => void) => {
          listener = l;
          return unlisten;
        },
      },
    };
  }

  it("loads again on this group's change only, and an older answer never wins", async () => {
    const p = port();
    const seen: string[] = [];
    watchGroupLive(group, p.port, (url) => seen.push(url));
    p.report(info(new Channel("g_other", 2)));
    p.report(info(new Channel("g_team", 1)));
    expect(p.port.groupRecord).toHaveBeenCalledTimes(1);
    p.report(info(group));
    expect(p.port.groupRecord).toHaveBeenCalledTimes(2);
    p.answers[1]?.resolve({ video_url: "http://a/new.flv" });
    p.answers[0]?.resolve({ video_url: "http://a/old.flv" });
    await eventually(() => expect(seen).toEqual(["http://a/new.flv"]));
    await Promise.resolve();
    expect(seen).toEqual(["http://a/new.flv"]);
  });

  it("a failed load leaves no address; an answer after closing is dropped", async () => {
    const p = port();
    const seen: string[] = [];
    const close = watchGroupLive(group, p.port, (url) => seen.push(url));
    p.answers[0]?.reject(new Error("500"));
    await eventually(() => expect(seen).toEqual([""]));
    p.report(info(group));
    close();
    expect(p.unlisten).toHaveBeenCalled();
    p.answers[1]?.resolve({ video_url: "http://a/s.flv" });
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual([""]);
  });
});

describe("opening the live window", () => {
  const opener = () => ({
    desktop: true,
    invoke: vi.fn(() => Promise.resolve(null)),
    openBrowserWindow: vi.fn(),
    logError: vi.fn(),
  });

  it("passes the encoded query and the title", async () => {
    const o = opener();
    await openLiveWindow("http://a/s.flv?k=1&x=2", "项目 组", o);
    expect(o.invoke).toHaveBeenCalledWith("open_live_window", {
      query: "url=http%3A%2F%2Fa%2Fs.flv%3Fk%3D1%26x%3D2&title=%E9%A1%B9%E7%9B%AE%20%E7%BB%84",
      title: "项目 组",
    });
  });

  it("opens the window of a group whose name was cut inside an emoji, the half as U+FFFD", async () => {
    const o = opener();
    await openLiveWindow("http://a/s.flv?t=\ud83d", "直播 \ud83c", o);
    expect(o.invoke).toHaveBeenCalledWith("open_live_window", {
      query: "url=http%3A%2F%2Fa%2Fs.flv%3Ft%3D%EF%BF%BD&title=%E7%9B%B4%E6%92%AD%20%EF%BF%BD",
      title: "直播 \ud83c",
    });
  });

  it("logs a refused command; the browser build opens a 980 by 640 window", async () => {
    const o = opener();
    o.invoke.mockRejectedValueOnce("创建直播窗口失败: x");
    await openLiveWindow("http://a/s.flv", "t", o);
    expect(o.logError).toHaveBeenCalledWith("打开直播窗口失败:", "创建直播窗口失败: x");
    const browser = { ...opener(), desktop: false };
    await openLiveWindow("http://a/s.flv", "t", browser);
    expect(browser.openBrowserWindow).toHaveBeenCalledWith(
      "#/live?url=http%3A%2F%2Fa%2Fs.flv&title=t",
      "width=980,height=640",
    );
  });
});
