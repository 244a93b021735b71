// Starts the real varnik binary through WebKitWebDriver with a private data folder, and gives
// the test its windows by label. Every driver call has a time-out: a session that cannot be
// created (an app started without --automation) would otherwise hang.

import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Builder } from "selenium-webdriver";

export const CALL_TIMEOUT_MS = 20000;

export function withTimeout(promise, what, ms = CALL_TIMEOUT_MS) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export async function waitFor(what, probe, ms = CALL_TIMEOUT_MS) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await withTimeout(Promise.resolve(probe()), what);
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// The app's environment: a temporary data folder (or `dataHome`, a folder that outlives this
// run) and runtime folder, no session bus, the gateway on a port of its own.
export function makeEnvironment(dataHome) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "varnik-e2e-"));
  const runtimeDir = path.join(root, "runtime");
  if (!dataHome) {
    dataHome = path.join(root, "data");
    fs.mkdirSync(dataHome);
  }
  fs.mkdirSync(runtimeDir, { mode: 0o700 });
  const env = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    // The web views' storage and cache, beside the data folder: a restart on a lasting data
    // folder finds the pages' local storage again, and no run shares the user's.
    XDG_STATE_HOME: path.join(dataHome, "state"),
    XDG_CACHE_HOME: path.join(dataHome, "cache"),
    XDG_RUNTIME_DIR: runtimeDir,
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    NO_AT_BRIDGE: "1",
    VARNIK_GATEWAY_ADDR: "127.0.0.1:0",
    // The sanitizer build must not turn GTK's and WebKit's own leaks into a failed exit code.
    ASAN_OPTIONS: "detect_leaks=0",
  };
  return { root, dataHome, runtimeDir, env, appData: path.join(dataHome, "app.varnik.desktop") };
}

// A wrapper that WebKitWebDriver starts in place of the binary: it records the app's output
// and exit code, so the test can check how the app ended.
function writeWrapper(root, binary) {
  const wrapper = path.join(root, "varnik-wrapper.sh");
  const out = path.join(root, "app.log");
  const exit = path.join(root, "app.exit");
  fs.writeFileSync(
    wrapper,
    `#!/bin/sh
date +%s%3N >"${root}/app.started"
"${binary}" "$@" >>"${out}" 2>&1 &
pid=$!
echo $pid >"${root}/app.pid"
trap 'kill $pid 2>/dev/null' TERM INT
wait $pid
code=$?
echo $code >"${exit}.tmp" && mv "${exit}.tmp" "${exit}"
exit $code
`,
    { mode: 0o755 },
  );
  return { wrapper, out, exit };
}

// `extraEnv` adds variables of the app's environment (e.g. VARNIK_API_BASE); `dataHome` is a
// data folder of the caller's, which stopApp leaves in place.
export async function startApp(binary, { extraEnv = {}, dataHome } = {}) {
  const environment = makeEnvironment(dataHome);
  Object.assign(environment.env, extraEnv);
  const files = writeWrapper(environment.root, binary);
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: environment.env,
    stdio: ["ignore", "ignore", "inherit"],
  });
  await waitFor("WebKitWebDriver to listen", () => portOpen(port));

  const capabilities = {
    browserName: "varnik",
    "webkitgtk:browserOptions": { binary: files.wrapper, args: ["--automation"] },
  };
  const driver = await withTimeout(
    new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
    "creating the WebDriver session",
    60000,
  );
  await withTimeout(driver.manage().setTimeouts({ script: CALL_TIMEOUT_MS }), "setTimeouts");
  // The session's own first window ("automation-1") starts on a blank page and stays there.

  const app = {
    ...environment,
    ...files,
    driver,
    driverProcess,
    handles: new Map(),
    log: () => (fs.existsSync(files.out) ? fs.readFileSync(files.out, "utf8") : ""),
    // When the wrapper started the binary (ms since the epoch).
    startedAt: () => Number(fs.readFileSync(path.join(environment.root, "app.started"), "utf8")),
    exitCode: () =>
      fs.existsSync(files.exit) ? Number(fs.readFileSync(files.exit, "utf8").trim()) : null,
  };
  return app;
}

// The window handle of the window with this label.
export async function handleOf(app, label) {
  return waitFor(`the ${label} window`, async () => {
    if (app.handles.has(label)) return app.handles.get(label);
    const handles = await withTimeout(app.driver.getAllWindowHandles(), "getAllWindowHandles");
    for (const handle of handles) {
      if ([...app.handles.values()].includes(handle)) continue;
      await withTimeout(app.driver.switchTo().window(handle), "switch window");
      const found = await withTimeout(
        app.driver.executeScript("return window.__VARNIK__ ? window.__VARNIK__.label : null"),
        "read label",
      );
      if (found) app.handles.set(found, handle);
    }
    return app.handles.get(label);
  });
}

// Points the driver at the window with this label; gives the driver.
export async function switchToWindow(app, label) {
  const handle = await handleOf(app, label);
  await withTimeout(app.driver.switchTo().window(handle), `switch to ${label}`);
  return app.driver;
}

export async function inWindow(app, label, script, ...args) {
  await switchToWindow(app, label);
  return withTimeout(app.driver.executeAsyncScript(script, ...args), `script in ${label}`);
}

// Runs an async function body in the window; it settles with ["ok", value] or ["err", text].
export function settle(label, body) {
  return `const done = arguments[arguments.length - 1];
(async () => { ${body} })().then((value) => done(["ok", value === undefined ? null : value]),
  (error) => done(["err", typeof error === "string" ? error : String(error && error.message || error)]));`;
}

// Runs `body` (an async function body; arguments[0..] are `args`) in the window's page and
// gives back its value; a rejection becomes a thrown error.
export async function inPage(app, label, body, ...args) {
  const [outcome, value] = await inWindow(app, label, settle(label, body), ...args);
  if (outcome !== "ok") throw new Error(`${label}: ${value}`);
  return value;
}

// Runs `body` in the main page with `q(selector)` and `testid(id)` helpers.
export function inMainPage(app, body, ...args) {
  return inPage(
    app,
    "main",
    `const q = (s) => document.querySelector(s);
     const testid = (id) => document.querySelector('[data-testid="' + id + '"]');
     ${body}`,
    ...args,
  );
}

// Saves a screenshot of the window under build/screens (or VARNIK_SCREENS_DIR); gives its path.
export async function screenshot(app, label, name) {
  const dir =
    process.env.VARNIK_SCREENS_DIR ??
    path.join(path.dirname(new URL(import.meta.url).pathname), "..", "..", "build", "screens");
  fs.mkdirSync(dir, { recursive: true });
  await switchToWindow(app, label);
  // The driver takes it at the page's next presentation, which a busy machine can hold back for
  // longer than a call's usual time.
  const png = await withTimeout(app.driver.takeScreenshot(), `screenshot of ${label}`, 60000);
  const file = path.join(dir, `${name}.png`);
  fs.writeFileSync(file, Buffer.from(png, "base64"));
  return file;
}

// Waits until the window's page has ended its animations and transitions that end (a theme
// switch's colours, a row's fade; a spinner's endless one is left turning) and has painted what
// it shows then. One that starts as another ends is waited for too, for 10 s at most.
export async function painted(app, label) {
  await inPage(
    app,
    label,
    `const ending = () =>
       document.getAnimations().filter(
         (a) => a.playState === "running" && Number.isFinite(a.effect?.getComputedTiming().endTime),
       );
     const until = performance.now() + 10000;
     for (let now = ending(); now.length > 0 && performance.now() < until; now = ending()) {
       await Promise.race([
         Promise.all(now.map((a) => a.finished.catch(() => null))),
         new Promise((r) => setTimeout(r, until - performance.now())),
       ]);
     }
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`,
  );
}

// A screenshot once the page has painted (see `painted`); gives its path.
export async function paintedScreenshot(app, label, name) {
  await painted(app, label);
  return screenshot(app, label, name);
}

// The dark theme on or off in the window's page, as the settings switch sets it on the body.
export function setDarkTheme(app, label, dark) {
  return inPage(
    app,
    label,
    `if (arguments[0]) document.body.setAttribute("theme-mode", "dark");
     else document.body.removeAttribute("theme-mode");`,
    dark,
  );
}

// Screenshots of the window in the light theme and then in the dark one, each once painted, as
// `${name}${light}` and `${name}${dark}`; the light theme is on (and painted) again afterwards.
// `theme` turns the dark theme on or off (by default in the window's own page); gives the two
// paths.
export async function screenshotBothThemes(
  app,
  label,
  name,
  {
    light = "-light",
    dark = "-dark",
    theme = (on) => setDarkTheme(app, label, on),
  } = {},
) {
  const files = [];
  for (const on of [false, true]) {
    await theme(on);
    files.push(await paintedScreenshot(app, label, `${name}${on ? dark : light}`));
  }
  await theme(false);
  await painted(app, label);
  return files;
}

// Whether a process of this run is still there: the app, the web processes it started (which
// can outlive it for a while, finishing their work) and the driver all carry the run's own
// runtime folder in their environment.
function runProcessLeft(runtimeDir) {
  const mark = `XDG_RUNTIME_DIR=${runtimeDir}`;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let environ;
    try {
      environ = fs.readFileSync(`/proc/${entry}/environ`, "latin1");
    } catch {
      continue; // gone, or not ours to read
    }
    if (environ.split("\0").includes(mark)) return true;
  }
  return false;
}

// The app's log kept where run.sh asked (VARNIK_E2E_LOG_DIR), with how the app ended, before its
// folder goes: run.sh shows the logs of a failed suite. Named by suite, start and folder.
function keepLog(app) {
  const dir = process.env.VARNIK_E2E_LOG_DIR;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  const suite = path.basename(process.argv[1] ?? "app", ".mjs");
  let started = "";
  try {
    started = new Date(app.startedAt()).toISOString();
  } catch {
    // the wrapper never ran
  }
  const file = path.join(dir, `${suite}-${started}-${path.basename(app.root)}.log`);
  const code = app.exitCode();
  fs.writeFileSync(
    file,
    `${app.log()}[e2e] app started ${started || "(never)"}, ${
      code === null ? "no exit code recorded" : `exit code ${code}`
    }; ${machineRoom(app.root)}\n`,
  );
}

// The memory and the disk space left on the machine now: where a web process ended, the kernel
// may have killed it for memory, or the disk was full.
function machineRoom(folder) {
  const mb = (bytes) => `${Math.round(bytes / 2 ** 20)} MB`;
  const parts = [];
  try {
    const available = /^MemAvailable:\s+(\d+) kB/m.exec(fs.readFileSync("/proc/meminfo", "utf8"));
    if (available) parts.push(`memory available ${mb(Number(available[1]) * 1024)}`);
  } catch {
    // no /proc here
  }
  const disk = fs.statfsSync(folder);
  parts.push(`disk free ${mb(disk.bavail * disk.bsize)}`);
  return parts.join(", ");
}

export async function stopApp(app) {
  if (!app) return;
  try {
    await withTimeout(app.driver.quit(), "quit", 10000);
  } catch {
    // the app may have ended already
  }
  const pidFile = path.join(app.root, "app.pid");
  if (fs.existsSync(pidFile) && app.exitCode() === null) {
    try {
      process.kill(Number(fs.readFileSync(pidFile, "utf8").trim()), "SIGTERM");
    } catch {
      // gone
    }
  }
  app.driverProcess.kill("SIGTERM");
  // An app still shutting down writes into its folder while it goes: wait (a while at most) for
  // the wrapper to record the exit.
  for (let waited = 0; app.exitCode() === null && waited < 5000; waited += 50) await sleep(50);
  // A web process that outlives the app still writes into the folder (its shader cache, filling
  // again while the folder is being removed): wait (a while at most) until the run's processes
  // are gone. The wrapper may still be writing the exit code: the removal is tried again for up
  // to 2 s.
  for (let waited = 0; runProcessLeft(app.runtimeDir) && waited < 10000; waited += 50) {
    await sleep(50);
  }
  try {
    keepLog(app);
  } catch (error) {
    console.error(`the app's log could not be kept: ${error.message}`);
  }
  fs.rmSync(app.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
