// The real varnik binary, driven through WebKitWebDriver: start-up with a fresh data folder,
// the login window, invokes, events, the local-file scheme, the second launch and the exit;
// a start whose set-up fails; and the web views' storage of the layout before, moved at start
// once (never the folder they use, nor data a move did not complete).

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, test } from "node:test";

import {
  CALL_TIMEOUT_MS,
  handleOf,
  inPage,
  inWindow,
  makeEnvironment,
  settle,
  startApp,
  stopApp,
  waitFor,
} from "./harness.mjs";
import { appBinary, lastingDataHome } from "./startup.mjs";

let app;

before(async () => {
  app = await startApp(appBinary());
});

after(async () => {
  await stopApp(app);
});

// Runs the binary with `args` in `env` until it ends: its exit code, its standard error and all
// of its output.
function runToExit(env, args, what) {
  return new Promise((resolve, reject) => {
    const child = spawn(appBinary(), args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
      output += chunk;
    });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${what} did not end`));
    }, CALL_TIMEOUT_MS);
    child.once("close", (code) => {
      clearTimeout(timer);
      resolve({ code, stderr, output });
    });
  });
}

const invoke = (label, cmd, args) =>
  inWindow(app, label, settle(label, `return await window.__VARNIK__.invoke(arguments[0], arguments[1]);`), cmd, args);

test("start-up creates the chat folder and every configured window", async () => {
  assert.ok(fs.statSync(path.join(app.appData, "chat")).isDirectory());
  for (const label of ["login", "main", "notify"]) await handleOf(app, label);
});

test("the page shows the login window once loaded; the others stay hidden", async () => {
  await waitFor("the login window to be shown", async () => {
    const state = await inWindow(app, "login", settle("login", "return document.visibilityState;"));
    return state[1] === "visible";
  });
  const main = await inWindow(app, "main", settle("main", "return document.visibilityState;"));
  assert.deepEqual(main, ["ok", "hidden"]);
  assert.match(app.log(), /应用设置完成/);
});

test("invokes resolve, reject, and reject an unknown name", async () => {
  assert.deepEqual(await invoke("login", "get_all_conversations", {}), ["err", "数据未初始化，请先登录"]);
  const invalid = await invoke("login", "switch_user_data", { uid: 5 });
  assert.equal(invalid[0], "err");
  assert.match(invalid[1], /^invalid args `uid` for command `switch_user_data`/);
  assert.deepEqual(await invoke("login", "switch_user_data", { uid: "e2e-user" }), ["ok", null]);
  assert.deepEqual(await invoke("login", "get_all_conversations", {}), ["ok", []]);
  assert.deepEqual(await invoke("login", "no_such_command", {}), ["err", "command no_such_command not found"]);
});

// Every page load makes its own token, and an answer that names another (one meant for the page
// before a reload, whose call ids started at 1 as this page's do) settles none of this page's
// calls. A download from a server that never answers keeps one call pending meanwhile.
test("answers meant for another page of the window settle none of this page's calls", async () => {
  const peers = new Set();
  const silent = net.createServer((socket) => peers.add(socket));
  await new Promise((resolve) => silent.listen(0, "127.0.0.1", resolve));
  try {
    const state = await inWindow(
      app,
      "login",
      settle(
        "login",
        `let state = "pending";
         window.__VARNIK__.invoke("download_voice_base64", { url: arguments[0] })
           .then((value) => (state = "resolved " + value), (error) => (state = "rejected " + error));
         const others = [];
         for (let id = 1; id <= 5000; id++) others.push([id, true, "STALE", "an earlier page"], [id, true, "STALE"]);
         window.__VARNIK__.__deliver(JSON.stringify(others));
         await new Promise((resolve) => setTimeout(resolve, 300));
         return state;`,
      ),
      `http://127.0.0.1:${silent.address().port}/voice.amr`,
    );
    assert.deepEqual(state, ["ok", "pending"]);
    // This page's own calls still get their answers.
    assert.deepEqual(await invoke("login", "no_such_command", {}), ["err", "command no_such_command not found"]);
  } finally {
    for (const socket of peers) socket.destroy();
    silent.close();
  }
});

test("window and plug-in calls are checked against the capability", async () => {
  assert.deepEqual(
    await inWindow(app, "login", settle("login", "return await window.__VARNIK__.window('is_maximized');")),
    ["ok", false],
  );
  assert.deepEqual(
    await inWindow(app, "login", settle("login", "return await window.__VARNIK__.plugin('shell', 'open', {});")),
    ["err", "shell.open not allowed on window login"],
  );
});

test("an event emitted to a label arrives in that window only", async () => {
  const listen = (label) =>
    inWindow(
      app,
      label,
      settle(label, `window.__e2eEvents = []; window.__VARNIK__.listen("e2e-ping", (e) => window.__e2eEvents.push(e));`),
    );
  await listen("login");
  await listen("notify");
  await inWindow(app, "main", settle("main", `window.__VARNIK__.emitTo("login", "e2e-ping", { n: 1, s: "你好" });`));
  const received = await waitFor("the event in login", async () => {
    const [, events] = await inWindow(app, "login", settle("login", "return window.__e2eEvents;"));
    return events.length > 0 ? events : null;
  });
  assert.deepEqual(received, [{ event: "e2e-ping", payload: { n: 1, s: "你好" } }]);
  const [, other] = await inWindow(app, "notify", settle("notify", "return window.__e2eEvents;"));
  assert.deepEqual(other, []);
});

test("events reach the page in order with their values as JSON reads them, past a listener that throws", async () => {
  await inWindow(
    app,
    "login",
    settle(
      "login",
      `window.__e2eBatch = [];
       window.__VARNIK__.listen("e2e-batch", () => { throw new Error("a listener that throws"); });
       window.__VARNIK__.listen("e2e-batch", (e) => {
         const odd = e.payload.odd;
         window.__e2eBatch.push(odd === undefined ? e.payload : {
           ...e.payload,
           odd: { keys: Object.keys(odd), plain: Object.getPrototypeOf(odd) === Object.prototype, x: odd.__proto__.x },
         });
       });`,
    ),
  );
  // sent back to back, so they meet in the native side's batches
  await inWindow(
    app,
    "main",
    settle(
      "main",
      `for (let n = 0; n < 20; n++) window.__VARNIK__.emitTo("login", "e2e-batch", { n });
       window.__VARNIK__.emitTo("login", "e2e-batch", {
         n: 20, big: 12345678901234567890, low: -9007199254740993, tiny: 5e-324, f: 0.1,
         s: "a\u2028b\u0000c\u{1F600}", list: [null, true, "x"], odd: JSON.parse('{"__proto__": {"x": 1}}'),
       });`,
    ),
  );
  const received = await waitFor("the events in login", async () => {
    const [, events] = await inWindow(app, "login", settle("login", "return window.__e2eBatch;"));
    return events.length >= 21 ? events : null;
  });
  assert.deepEqual(
    received.map((p) => p.n),
    Array.from({ length: 21 }, (_, n) => n),
  );
  assert.deepEqual(received[20], {
    n: 20,
    big: 12345678901234567890,
    low: -9007199254740992,
    tiny: 5e-324,
    f: 0.1,
    s: "a\u2028b\u0000c\u{1F600}",
    list: [null, true, "x"],
    // an own key, not the object's prototype
    odd: { keys: ["__proto__"], plain: true, x: 1 },
  });
});

test("the local-file scheme serves files under chat and refuses others", async () => {
  const inside = path.join(app.appData, "chat", "e2e-user", "hello.txt");
  fs.writeFileSync(inside, "hello from chat");
  const outside = path.join(app.appData, "secret.txt");
  fs.writeFileSync(outside, "secret");
  const escape = path.join(app.appData, "chat", "e2e-user", "..", "..", "secret.txt");
  const fetchText = (file) =>
    inWindow(
      app,
      "login",
      settle(
        "login",
        `const response = await fetch(window.__VARNIK__.convertFileSrc(arguments[0]));
         return [response.status, await response.text()];`,
      ),
      file,
    );
  assert.deepEqual(await fetchText(inside), ["ok", [200, "hello from chat"]]);
  const [, [status, body]] = await fetchText(escape);
  assert.equal(status, 403);
  assert.notEqual(body, "secret");
  const [, [direct]] = await fetchText(outside);
  assert.equal(direct, 403);
});

test("a second launch hands over to the running instance and exits with 0", async () => {
  const { code } = await runToExit(app.env, ["--from-second-launch"], "the second launch");
  assert.equal(code, 0);
  await waitFor("the hand-over line", () => app.log().includes("检测到已有实例运行，显示现有窗口"));
  const state = await inWindow(app, "login", settle("login", "return document.visibilityState;"));
  assert.deepEqual(state, ["ok", "visible"]);
});

// A running instance that cannot take the hand-over (stopped here; hung alike) keeps its data
// folder to itself: the later launch says so on standard error and ends with 1.
test("a second launch that the running instance does not answer ends with 1", async () => {
  const pid = Number(fs.readFileSync(path.join(app.root, "app.pid"), "utf8"));
  process.kill(pid, "SIGSTOP");
  let ended;
  try {
    ended = await runToExit(app.env, ["--while-stopped"], "the second launch");
  } finally {
    process.kill(pid, "SIGCONT");
  }
  const { code, stderr } = ended;
  assert.equal(code, 1, stderr);
  assert.match(stderr, /已有实例未响应，交接失败，本次启动退出 error=the running instance did not answer/);
  assert.doesNotMatch(stderr, /error while running/);
  // The running instance goes on, and was handed nothing.
  assert.deepEqual(await invoke("login", "get_all_conversations", {}), ["ok", []]);
});

test("closing the login window ends the app with exit code 0", async () => {
  await inWindow(app, "login", settle("login", "setTimeout(() => window.__VARNIK__.window('close'), 50);"));
  const code = await waitFor("the app to exit", () => {
    const value = app.exitCode();
    return value === null ? null : { value };
  });
  assert.equal(code.value, 0);
  assert.match(app.log(), /登录窗口关闭请求，退出应用/);
});

// Set-up creates the data folder's chat folder before anything else is written there: when it
// cannot (a file holds the name), the start fails and has written nothing, not even the web
// views' storage.
test("a start whose chat folder cannot be created writes nothing into the data folder", async () => {
  const environment = makeEnvironment();
  try {
    fs.mkdirSync(environment.appData);
    fs.writeFileSync(path.join(environment.appData, "chat"), "not a folder");
    const { code, output } = await runToExit(environment.env, [], "the failing start");
    assert.notEqual(code, 0, output);
    assert.match(output, /failed to create chat base dir/);
    // A moment for anything the web views might still write.
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(fs.readdirSync(environment.appData), ["chat"]);
  } finally {
    fs.rmSync(environment.root, { recursive: true, force: true });
  }
});

// The web views' website data lived in the data folder before (`<data>/webview/data`): a start
// moves it to the web views' own place, so what the pages kept (the sign-in, the device id, the
// theme) is still there, and leaves no old folder behind.
test("the web views' storage of the data folder moves to its own place at start", async () => {
  const dataHome = lastingDataHome("webview-move");
  const appData = path.join(dataHome, "app.varnik.desktop");
  const newPlace = path.join(dataHome, "state", "app.varnik.desktop", "webview");
  let running;
  try {
    running = await startApp(appBinary(), { dataHome });
    const kept = await inWindow(
      running,
      "login",
      settle("login", "localStorage.setItem('e2e-kept', 'from before'); return true;"),
    );
    assert.deepEqual(kept, ["ok", true]);
    // A moment for the web views to write their local storage down.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await stopApp(running);
    running = undefined;
    // The layout before: the website data under the data folder, an HTTP cache beside it.
    fs.mkdirSync(path.join(appData, "webview", "cache"), { recursive: true });
    fs.renameSync(newPlace, path.join(appData, "webview", "data"));

    running = await startApp(appBinary(), { dataHome });
    const read = await inWindow(
      running,
      "login",
      settle("login", "return localStorage.getItem('e2e-kept');"),
    );
    assert.deepEqual(read, ["ok", "from before"]);
    assert.equal(fs.existsSync(path.join(appData, "webview")), false);
    assert.match(running.log(), /网页数据已迁移/);
  } finally {
    await stopApp(running);
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
});

// The device id the login window's page keeps in its local storage (made at its first load).
function deviceIdOf(running) {
  return waitFor("the device id", () =>
    inPage(running, "login", "return localStorage.getItem('deviceId');"),
  );
}

// Whether a file under `folder` holds `text` (the web views keep local storage as UTF-16).
function onDisk(folder, text) {
  const wanted = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const files = fs.existsSync(folder) ? fs.readdirSync(folder, { recursive: true }) : [];
  return files.some((name) => {
    const file = path.join(folder, name);
    if (!fs.statSync(file, { throwIfNoEntry: false })?.isFile()) return false;
    const bytes = fs.readFileSync(file);
    return wanted.some((form) => bytes.includes(form));
  });
}

// With one folder named for the state and the data homes, the web views' own place is the
// old layout's folder: a start keeps it, and the device id with it.
test("with the state home named like the data home the device id outlives the next start", async () => {
  const dataHome = lastingDataHome("webview-one-home");
  const place = path.join(dataHome, "app.varnik.desktop", "webview");
  const start = () => startApp(appBinary(), { dataHome, extraEnv: { XDG_STATE_HOME: dataHome } });
  let running;
  try {
    running = await start();
    const id = await deviceIdOf(running);
    await waitFor("the device id on disk", () => onDisk(place, id));
    await stopApp(running);
    running = undefined;

    running = await start();
    assert.equal(await deviceIdOf(running), id);
    assert.ok(fs.existsSync(place));
  } finally {
    await stopApp(running);
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
});

// A move that fails (here a file stands where the new place's folder should be) leaves the old
// data where it is and the start's web views on it; a later start that can move it does.
test("a failed move of the web views' storage keeps the device id, and a later start moves it", async () => {
  const dataHome = lastingDataHome("webview-move-fails");
  const appData = path.join(dataHome, "app.varnik.desktop");
  const stateDir = path.join(dataHome, "state", "app.varnik.desktop");
  const newPlace = path.join(stateDir, "webview");
  const oldData = path.join(appData, "webview", "data");
  let running;
  try {
    running = await startApp(appBinary(), { dataHome });
    const id = await deviceIdOf(running);
    await waitFor("the device id on disk", () => onDisk(newPlace, id));
    await stopApp(running);
    running = undefined;
    fs.mkdirSync(path.join(appData, "webview", "cache"), { recursive: true });
    fs.renameSync(newPlace, oldData);
    fs.rmSync(stateDir, { recursive: true, force: true });
    fs.writeFileSync(stateDir, "in the way");

    running = await startApp(appBinary(), { dataHome });
    assert.equal(await deviceIdOf(running), id);
    assert.match(running.log(), /网页数据迁移失败/);
    assert.ok(onDisk(oldData, id));
    await stopApp(running);
    running = undefined;

    fs.rmSync(stateDir);
    running = await startApp(appBinary(), { dataHome });
    assert.equal(await deviceIdOf(running), id);
    assert.match(running.log(), /网页数据已迁移/);
    assert.equal(fs.existsSync(path.join(appData, "webview")), false);
  } finally {
    await stopApp(running);
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
});
