import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APIClient, APIError } from "../../api";
import { VnRemoteConfig } from "../../core/vn_config";
import { silentLogger } from "../../lib/log";
import { watchPromise, type WatchedPromise } from "../../lib/watched_promise";
import {
  LoginStatus,
  LoginVM,
  POLL_RETRY_DELAY_MS,
  type LoginDeps,
  type SignInAnswer,
} from "./login_vm";
import { logout, type LogoutDeps } from "./logout";

type Answer = unknown | Error;

/** A REST fake answering each path from its own script, in order; unscripted calls hang. */
class FakeRest {
  readonly calls: string[] = [];
  private readonly scripts = new Map<string, Answer[]>();
  private readonly waiting = new Map<string, Array<(a: Answer) => void>>();

  script(path: string, ...answers: Answer[]): this {
    this.scripts.set(path, [...(this.scripts.get(path) ?? []), ...answers]);
    return this;
  }

  /** Answers a call that is waiting (or the next one) on that path. */
  answer(path: string, answer: Answer): void {
    const waiter = this.waiting.get(path)?.shift();
    if (waiter) waiter(answer);
    else this.script(path, answer);
  }

  count(path: string): number {
    return this.calls.filter((c) => c === path).length;
  }

  call(path: string): Promise<unknown> {
    this.calls.push(path);
    const next = this.scripts.get(path)?.shift();
    const settle = (a: Answer) => (a instanceof Error ? Promise.reject(a) : Promise.resolve(a));
    if (next !== undefined) return settle(next);
    return new Promise((resolve, reject) => {
      const list = this.waiting.get(path) ?? [];
      list.push((a) => (a instanceof Error ? reject(a) : resolve(a)));
      this.waiting.set(path, list);
    });
  }
}

const UUID = "user/loginuuid";
const status = (uuid: string) => `user/loginstatus?uuid=${uuid}`;
const code = (n: number) => ({ uuid: `q${n}`, qrcode: `vn://login/q${n}` });

/** `signInError`: what the window that signed out left for this one (taken once); `early`: a
 *  code request already on its way. */
function setup(
  signInError = "",
  earlyRequest?: Promise<unknown>,
  watched?: WatchedPromise<unknown>,
) {
  let early = watched ?? (earlyRequest && watchPromise(earlyRequest));
  const rest = new FakeRest();
  const signedIn: SignInAnswer[] = [];
  let left = signInError;
  const deps: LoginDeps = {
    get: (path) => rest.call(path),
    post: (path) => rest.call(path),
    device: () => ({ device_id: "d", device_name: "Linux", device_model: "Safari 17" }),
    signedIn: (answer) => signedIn.push(answer),
    signInError: () => {
      const text = left;
      left = "";
      return text;
    },
    takeEarlyCode: () => {
      const answer = early;
      early = undefined;
      return answer;
    },
  };
  const vm = new LoginVM(deps);
  return { rest, vm, signedIn };
}

describe("LoginVM", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows a code, the scanning user, then signs in with the exchanged record", async () => {
    const { rest, vm, signedIn } = setup();
    rest.script(UUID, code(1));
    rest.script(status("q1"), { status: "waitScan" }, { status: "scanned", uid: "u_alice" });
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm).toMatchObject({ uuid: "q1", qrcode: "vn://login/q1", uid: "u_alice" });
    expect(vm.loginStatus).toBe(LoginStatus.scanned);
    rest.answer(status("q1"), { status: "authed", auth_code: "ac1" });
    const record = {
      uid: "u_alice",
      token: "token-alice",
      name: "Alice",
      app_id: "a",
      short_no: "1",
      sex: 0,
    };
    rest.script("user/login_authcode/ac1", record);
    await vi.advanceTimersByTimeAsync(0);
    expect(signedIn).toEqual([record]);
    expect(vm.loginLoading).toBe(false);
    expect(rest.count(status("q1"))).toBe(3);
  });

  it.each([
    ["answers", () => Promise.resolve(code(1)), "q1", 1],
    ["fails", () => Promise.reject(new Error("offline")), "", 0],
  ])(
    "takes the code request already on its way when it %s, and asks itself for the next",
    async (_case, early, uuid, renewals) => {
      const { rest, vm } = setup("", early());
      rest.script(status("q1"), { status: "expired" });
      rest.script(UUID, code(2));
      vm.didMount();
      await vi.advanceTimersByTimeAsync(0);
      // the early answer stands for the first request; only the renewal asks the service
      expect(rest.count(UUID)).toBe(renewals);
      expect(rest.count(status("q1"))).toBe(renewals);
      expect(vm.uuid).toBe(renewals ? "q2" : uuid);
      expect(vm.qrcodeLoading).toBe(false);
    },
  );

  it("starts with an early answer that has already come: the screen's first frame has the code", async () => {
    const early = watchPromise(Promise.resolve(code(1)));
    await vi.advanceTimersByTimeAsync(0);
    const { rest, vm } = setup("", undefined, early);
    expect(vm).toMatchObject({ uuid: "q1", qrcode: "vn://login/q1", qrcodeLoading: false });
    rest.script(status("q1"), { status: "scanned", uid: "u_alice" });
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    // mounted, it polls the code's status and never asks for another
    expect(vm.loginStatus).toBe(LoginStatus.scanned);
    expect(rest.count(UUID)).toBe(0);
  });

  it("six expiries in a row: five renewals, then the expiry overlay until refresh", async () => {
    const { rest, vm } = setup();
    for (let n = 1; n <= 6; n++) {
      rest.script(UUID, code(n));
      rest.script(status(`q${n}`), { status: "expired" });
    }
    rest.script(UUID, code(7));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    expect(rest.count(UUID)).toBe(6);
    expect(vm.autoRefresh).toBe(false);
    expect(vm.uuid).toBe("q6");
    vm.restart();
    await vi.advanceTimersByTimeAsync(0);
    expect(rest.count(UUID)).toBe(7);
    expect(vm.uuid).toBe("q7");
    expect(vm.autoRefresh).toBe(true);
  });

  it("ten failed polls in a row ask for a new code; nine and a success do not", async () => {
    const { rest, vm } = setup();
    rest.script(UUID, code(1), code(2));
    const fail = () => new APIError(0, "网络错误");
    rest.script(status("q1"), ...Array.from({ length: 9 }, fail), { status: "waitScan" });
    rest.script(status("q1"), ...Array.from({ length: 10 }, fail));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    // a failed poll waits before the next
    expect(rest.count(status("q1"))).toBe(1);
    await vi.advanceTimersByTimeAsync(POLL_RETRY_DELAY_MS - 1);
    expect(rest.count(status("q1"))).toBe(1);
    await vi.advanceTimersByTimeAsync(8 * POLL_RETRY_DELAY_MS + 1);
    // nine failures, then the answer that resets the count and the next poll at once
    expect(rest.count(status("q1"))).toBe(11);
    expect(rest.count(UUID)).toBe(1);
    await vi.advanceTimersByTimeAsync(10 * POLL_RETRY_DELAY_MS);
    expect(rest.count(status("q1"))).toBe(20);
    expect(rest.count(UUID)).toBe(2);
    expect(vm.uuid).toBe("q2");
  });

  it("an answer for an older code is dropped", async () => {
    const { rest, vm } = setup();
    rest.script(UUID, code(1));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    // the user refreshes while the first poll still waits
    rest.script(UUID, code(2));
    vm.restart();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.uuid).toBe("q2");
    rest.answer(status("q1"), { status: "scanned", uid: "u_old" });
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.loginStatus).toBe(LoginStatus.waitScan);
    expect(vm.uid).toBe("");
    expect(rest.count(status("q1"))).toBe(1);
  });

  it("a failed exchange shows the service's text and a new code", async () => {
    const { rest, vm, signedIn } = setup();
    rest.script(UUID, code(1), code(2));
    rest.script(status("q1"), { status: "authed", auth_code: "bad" });
    rest.script("user/login_authcode/bad", new APIError(400, "授权码已失效"));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.loginError).toBe("授权码已失效");
    expect(vm.uuid).toBe("q2");
    expect(vm.loginStatus).toBe(LoginStatus.waitScan);
    expect(vm.loginLoading).toBe(false);
    expect(signedIn).toEqual([]);
  });

  it.each([
    [{ message: "timeout" }, "timeout"],
    [{}, "登录失败"],
  ])("an exchange failure %j reads %s", async (error, text) => {
    const { rest, vm } = setup();
    rest.script(UUID, code(1));
    rest.script(status("q1"), { status: "authed", auth_code: "c" });
    rest.script(
      "user/login_authcode/c",
      Object.assign(new Error(), error, { message: (error as { message?: string }).message ?? "" }),
    );
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.loginError).toBe(text);
  });

  it("a failed code request leaves no code and no spinner", async () => {
    const { rest, vm } = setup();
    rest.script(UUID, new APIError(500, "x"));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(5000);
    expect(vm).toMatchObject({ qrcode: "", qrcodeLoading: false, autoRefresh: true });
    expect(rest.calls).toEqual([UUID]);
  });

  it("an unknown status ends the polling", async () => {
    const { rest, vm } = setup();
    rest.script(UUID, code(1));
    rest.script(status("q1"), { status: "mystery" });
    vm.didMount();
    await vi.advanceTimersByTimeAsync(5000);
    expect(rest.count(status("q1"))).toBe(1);
  });

  it("shows the error that ended the last session and still offers a code", async () => {
    const { rest, vm } = setup("file is not a database");
    rest.script(UUID, code(1));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.loginError).toBe("file is not a database");
    expect(vm.qrcode).toBe("vn://login/q1");
    // Mounted again (the screen came back): the error was for the first mount only.
    vm.didUnMount();
    vm.loginError = "";
    vm.didMount();
    expect(vm.loginError).toBe("");
  });

  it("stops polling once the screen is gone", async () => {
    const { rest, vm } = setup();
    rest.script(UUID, code(1));
    rest.script(status("q1"), new APIError(0, "x"));
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    vm.didUnMount();
    await vi.advanceTimersByTimeAsync(10 * POLL_RETRY_DELAY_MS);
    expect(rest.count(status("q1"))).toBe(1);
  });
});

describe("sign-in against a service that refuses calls without a token", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("the configuration read fails and retries without signing out; a 401 to the poll signs out once", async () => {
    const paths: string[] = [];
    const client = new APIClient({
      logger: silentLogger,
      pluginFetch: async (request) => {
        const path = request.url.slice("https://chat.test/v1/".length);
        paths.push(path);
        const ok = path.startsWith("user/loginuuid");
        return {
          status: ok ? 200 : 401,
          statusText: "",
          url: request.url,
          headers: [],
          body: new TextEncoder().encode(ok ? JSON.stringify(code(1)) : ""),
        };
      },
    });
    client.config.apiURL = "https://chat.test/v1/";
    const signOut = vi.fn();
    client.logoutCallback = signOut;
    new VnRemoteConfig().startRequest((path) => client.get(path));
    await vi.advanceTimersByTimeAsync(3000);
    expect(paths).toEqual(["common/appconfig", "common/appconfig"]);
    expect(signOut).not.toHaveBeenCalled();
    const vm = new LoginVM({
      get: (path, opts) => client.get(path, opts),
      post: (path, body) => client.post(path, body),
      device: () => ({ device_id: "d", device_name: "Linux", device_model: "Safari 17" }),
      signedIn: () => {},
      signInError: () => "",
    });
    vm.didMount();
    await vi.advanceTimersByTimeAsync(0);
    expect(vm.qrcode).toBe("vn://login/q1");
    expect(signOut).toHaveBeenCalledTimes(1);
    vm.didUnMount();
  });
});

describe("logout", () => {
  function deps(over: Partial<LogoutDeps> = {}) {
    const calls: string[] = [];
    let running = false;
    const d: LogoutDeps = {
      isLoggingOut: () => running,
      setLoggingOut: (v) => {
        running = v;
        calls.push(`running ${v}`);
      },
      uid: () => "u_alice",
      stopSync: () => calls.push("stopSync"),
      disconnectIM: () => calls.push("disconnect"),
      clearUserCache: () => calls.push("clearUserCache"),
      leaveSignInError: (text) => calls.push(`leave ${text}`),
      publishGatewayEvent: async (e) => calls.push("publish " + JSON.stringify(e)),
      clearLoginInfo: () => calls.push("clearLoginInfo"),
      switchToLoginWindow: async () => calls.push("switch"),
      notifySignedOut: () => calls.push("notify"),
      reload: () => calls.push("reload"),
      ...over,
    };
    return { d, calls };
  }

  it("runs its steps in order and ignores a second call meanwhile", async () => {
    const { d, calls } = deps();
    await Promise.all([logout(d, "file is not a database"), logout(d)]);
    expect(calls).toEqual([
      "running true",
      "stopSync",
      "disconnect",
      "clearUserCache",
      "leave file is not a database",
      'publish {"event":"onLogout","payload":{"uid":"u_alice"}}',
      "clearLoginInfo",
      "switch",
      "notify",
    ]);
  });

  it("a failed window switch clears the mark and reloads; a failed gateway call is only logged", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { d, calls } = deps({
      publishGatewayEvent: () => Promise.reject("gateway down"),
      switchToLoginWindow: () => Promise.reject("no window"),
    });
    await logout(d);
    expect(calls.slice(-3)).toEqual(["clearLoginInfo", "running false", "reload"]);
    expect(calls.some((c) => c.startsWith("leave"))).toBe(false);
    expect(d.isLoggingOut()).toBe(false);
    vi.restoreAllMocks();
  });
});
