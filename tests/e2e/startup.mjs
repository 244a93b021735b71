// The start-up the end-to-end suites and the benchmarks share: the binary VARNIK_BIN names, a
// simulated chat service, the app started against it and signed in by QR code, and the data
// folder that outlives one run of the app where a case restarts it on the same store.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { startApp, stopApp } from "./harness.mjs";
import { signInByQr } from "./session.mjs";

// The binary under test; a missing one fails at once rather than inside WebDriver.
export function appBinary() {
  const binary = process.env.VARNIK_BIN;
  if (!binary || !fs.existsSync(binary)) throw new Error(`VARNIK_BIN names the binary (${binary})`);
  return binary;
}

// The app started against `sim`, not signed in. `extraEnv` adds variables of its environment;
// `dataHome` is a data folder of the caller's (see lastingDataHome).
export function launchApp(sim, { extraEnv = {}, dataHome } = {}) {
  return startApp(appBinary(), { extraEnv: { VARNIK_API_BASE: sim.base, ...extraEnv }, dataHome });
}

// The app started against `sim` and signed in as `uid` (options as launchApp's).
export async function signedInApp(sim, { uid = "u_alice", ...options } = {}) {
  const app = await launchApp(sim, options);
  try {
    await signInByQr(app, sim, uid);
  } catch (error) {
    await stopApp(app);
    throw error;
  }
  return app;
}

// A fresh chatsim (`chatsim`: its options) and the app signed in on it: { sim, app }.
export async function startSignedIn({ chatsim, ...options } = {}) {
  const sim = await startChatsim(chatsim);
  try {
    return { sim, app: await signedInApp(sim, options) };
  } catch (error) {
    await sim.stop();
    throw error;
  }
}

// Stops whichever of the app and chatsim were started, and removes the lasting data folder;
// each is stopped even when the one before failed, so no process outlives the run.
export async function stopAll({ app, sim, dataHome } = {}) {
  try {
    await stopApp(app);
  } finally {
    try {
      await sim?.stop();
    } finally {
      if (dataHome) fs.rmSync(dataHome, { recursive: true, force: true });
    }
  }
}

// A data folder that outlives one run of the app, so a restart finds the same store.
export function lastingDataHome(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `varnik-${name}-`));
}

// The signed-in user's chat.db under a data folder.
export function chatDbOf(dataHome, uid = "u_alice") {
  return path.join(dataHome, "app.varnik.desktop", "chat", uid, "chat.db");
}

// Rows of a chat.db as objects (sqlite3's JSON output); [] while the file is not there yet.
export function queryChatDb(db, sql) {
  if (!fs.existsSync(db)) return [];
  const run = spawnSync("sqlite3", ["-json", db, sql], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`sqlite3: ${run.stderr}`);
  return run.stdout.trim() ? JSON.parse(run.stdout) : [];
}
