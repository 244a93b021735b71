import { describe, expect, it, vi } from "vitest";
import { LiveSession, initialState, type LiveState } from "./live_session";
import type { NodePlayerClass } from "./node_player";
import { eventually } from "../../lib/testing/eventually";

type Handler = (arg?: unknown) => void;

function fakePlayerClass() {
  const made: FakePlayer[] = [];
  class FakePlayer {
    calls: string[] = [];
    handlers = new Map<string, Handler>();
    constructor() {
      made.push(this);
    }
    static load(done: () => void) {
      done();
    }
    setView(id: string, keep: boolean) {
      this.calls.push(`setView ${id} ${keep}`);
    }
    setScaleMode(mode: number) {
      this.calls.push(`setScaleMode ${mode}`);
    }
    setBufferTime(ms: number) {
      this.calls.push(`setBufferTime ${ms}`);
    }
    setKeepScreenOn() {
      this.calls.push("setKeepScreenOn");
    }
    setTimeout(s: number) {
      this.calls.push(`setTimeout ${s}`);
    }
    setAutoReconnect(on: boolean, s: number) {
      this.calls.push(`setAutoReconnect ${on} ${s}`);
    }
    on(event: string, handler: Handler) {
      this.handlers.set(event, handler);
    }
    start(url: string) {
      this.calls.push(`start ${url}`);
    }
    stop() {
      this.calls.push("stop");
    }
    clearView() {
      this.calls.push("clearView");
    }
    release(clear: boolean) {
      this.calls.push(`release ${clear}`);
    }
    audioResume() {
      this.calls.push("audioResume");
    }
    emit(event: string, arg?: unknown) {
      this.handlers.get(event)?.(arg);
    }
  }
  return { Player: FakePlayer as unknown as NodePlayerClass, made };
}

async function started(url = "http://127.0.0.1/live/a.flv") {
  const { Player, made } = fakePlayerClass();
  const states: LiveState[] = [];
  const load = vi.fn(() => Promise.resolve(Player));
  const session = new LiveSession(url, load);
  session.subscribe((s) => states.push(s));
  session.start();
  await eventually(() => expect(made.length).toBe(1));
  const player = made[0];
  if (!player) throw new Error("no player");
  return { session, player, states, load, made };
}

describe("the live window's playback", () => {
  it.each([
    ["", "error", "未配置直播地址"],
    ["rtmp://cdn/live/room", "error", "播放出错"],
    ["https://cdn/VIDEO.MP4?x=1", "playing", ""],
    ["wss://cdn/live/room", "loading", ""],
  ])("%s starts in %s", (url, phase, error) => {
    expect(initialState(url)).toEqual({ phase, error, soundOff: false });
  });

  it("sets the player up once and starts the address", async () => {
    const { player } = await started();
    expect(player.calls).toEqual([
      "setView live-canvas false",
      "setScaleMode 1",
      "setBufferTime 1000",
      "setKeepScreenOn",
      "setTimeout 10",
      "setAutoReconnect true 2",
      "start http://127.0.0.1/live/a.flv",
    ]);
  });

  it.each([
    [[["videoFrame"]], { phase: "playing", error: "", soundOff: false }],
    [[["error", new Error("HTTP 404")]], { phase: "error", error: "HTTP 404", soundOff: false }],
    [[["error", "坏流"]], { phase: "error", error: "坏流", soundOff: false }],
    [[["error", undefined]], { phase: "error", error: "播放出错", soundOff: false }],
    [[["timeout"]], { phase: "error", error: "连接超时，请检查网络", soundOff: false }],
    [[["videoFrame"], ["audioState", false]], { phase: "playing", error: "", soundOff: true }],
    [
      [
        ["audioState", false],
        ["audioState", true],
      ],
      { phase: "loading", error: "", soundOff: false },
    ],
  ])("events %j end in %j", async (events, end) => {
    const { session, player } = await started();
    for (const [name, arg] of events as [string, unknown][]) player.emit(name, arg);
    expect(session.current).toEqual(end);
  });

  it("retry stops and clears the same player and starts it again", async () => {
    const { session, player, made } = await started();
    player.emit("error", "断开");
    player.calls.length = 0;
    session.retry();
    expect(session.current.phase).toBe("loading");
    await eventually(() => expect(player.calls).toContain("start http://127.0.0.1/live/a.flv"));
    expect(player.calls).toEqual(["stop", "clearView", "start http://127.0.0.1/live/a.flv"]);
    expect(made.length).toBe(1);
  });

  it("a script that fails to load shows its text, and retry loads again", async () => {
    const { Player, made } = fakePlayerClass();
    const load = vi
      .fn<() => Promise<NodePlayerClass>>()
      .mockRejectedValueOnce(new Error("播放器加载失败"))
      .mockResolvedValue(Player);
    const session = new LiveSession("http://a/s.flv", load);
    session.start();
    await eventually(() => expect(session.current.error).toBe("播放器加载失败"));
    session.retry();
    await eventually(() => expect(made[0]?.calls).toContain("start http://a/s.flv"));
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("the sound button resumes the sound and hides itself", async () => {
    const { session, player } = await started();
    player.emit("videoFrame");
    player.emit("audioState", false);
    session.resumeAudio();
    expect(player.calls).toContain("audioResume");
    expect(session.current.soundOff).toBe(false);
  });

  it("closing releases the player and later events change nothing", async () => {
    const { session, player, states } = await started();
    session.close();
    expect(player.calls.slice(-2)).toEqual(["stop", "release true"]);
    const seen = states.length;
    player.emit("videoFrame");
    expect(states.length).toBe(seen);
  });

  it("a window closed while the script loads creates no player", async () => {
    const { Player, made } = fakePlayerClass();
    let loaded: (player: NodePlayerClass) => void = () => {};
    const session = new LiveSession(
      "http://a/s.flv",
      () => new Promise((resolve) => (loaded = resolve)),
    );
    session.start();
    session.close();
    loaded(Player);
    await Promise.resolve();
    expect(made.length).toBe(0);
  });
});
