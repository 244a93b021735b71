// `make run`'s script (scripts/run-app) stopped the way a terminal's Ctrl-C stops it (SIGINT to
// its whole process group) and the way a process manager does (SIGTERM to the script alone,
// which hands it on). It runs on the display this test was given, which is not in that group,
// so the app can only end through its own signal handling, never because its X server went
// away. The app and the simulated service must be gone within 5 s, and the signed-in user's
// chat.db closed and sound.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, test } from "node:test";

import { makeEnvironment, waitFor } from "./harness.mjs";

const binary = process.env.VARNIK_BIN;
const script = path.join(
  path.dirname(new URL(import.meta.url).pathname),
  "..",
  "..",
  "scripts",
  "run-app",
);
const started = [];

after(() => {
  for (const { group, root } of started) {
    try {
      process.kill(-group, "SIGKILL");
    } catch {
      // every process of the group has ended
    }
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// The live processes of a process group: pid, name and command line.
function processesOf(pgid) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      // pid (comm) state ppid pgrp ...: the name may hold spaces and parentheses.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) !== pgid || fields[0] === "Z") continue;
      const cmdline = fs
        .readFileSync(`/proc/${entry}/cmdline`, "utf8")
        .split("\0");
      found.push({ pid: Number(entry), cmdline });
    } catch {
      // ended while it was read
    }
  }
  return found;
}

const isApp = (p) =>
  path.basename(p.cmdline[0] ?? "") === path.basename(binary);
const isService = (p) => p.cmdline.some((arg) => arg.includes("chatsim"));

function sql(db, statement) {
  return spawnSync("sqlite3", [db, statement], {
    encoding: "utf8",
  }).stdout.trim();
}

const stops = [
  {
    name: "Ctrl-C: SIGINT to the script's process group",
    signal: "SIGINT",
    toGroup: true,
  },
  { name: "SIGTERM to the script alone", signal: "SIGTERM", toGroup: false },
];

for (const stop of stops) {
  test(`${stop.name} ends the app and the service and leaves chat.db sound`, async () => {
    assert.ok(
      binary && fs.existsSync(binary),
      `VARNIK_BIN names the binary (${binary})`,
    );
    assert.ok(
      process.env.DISPLAY,
      "a display outside the script's process group",
    );
    const environment = makeEnvironment();
    const env = { ...environment.env };
    delete env.VARNIK_API_BASE; // the script starts the simulated service in demo mode
    const logFile = path.join(environment.root, "run-app.log");
    const log = fs.openSync(logFile, "w");
    const child = spawn(script, [binary], {
      env,
      detached: true,
      stdio: ["ignore", log, log],
    });
    const group = child.pid;
    started.push({ group, root: environment.root });
    const ended = new Promise((resolve) =>
      child.once("exit", (code) => resolve(code)),
    );

    // The demo signs its user in; the main page then stores the synced messages.
    const db = path.join(environment.appData, "chat", "u_demo", "chat.db");
    await waitFor(
      "messages in the demo user's chat.db",
      () =>
        fs.existsSync(db) &&
        Number(sql(db, "select count(*) from messages")) > 0,
      90000,
    );
    const before = processesOf(group);
    assert.ok(before.some(isApp), "the app runs in the script's group");
    assert.ok(before.some(isService), "the service runs in the script's group");

    process.kill(stop.toGroup ? -group : group, stop.signal);
    const deadline = Date.now() + 5000;
    let left = processesOf(group).filter((p) => isApp(p) || isService(p));
    while (left.length > 0 && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      left = processesOf(group).filter((p) => isApp(p) || isService(p));
    }
    const output = fs.readFileSync(logFile, "utf8");
    assert.deepEqual(
      left.map((p) => p.cmdline.join(" ")),
      [],
      `still running 5 s after ${stop.signal}; output:\n${output}`,
    );
    assert.equal(await ended, 130);

    assert.match(output, /收到退出信号，退出应用/);
    assert.doesNotMatch(output, /AddressSanitizer|runtime error:/);
    // The store was closed: SQLite folds its write-ahead log back into chat.db at the last close.
    assert.equal(
      fs.existsSync(`${db}-wal`),
      false,
      "chat.db's write-ahead log is gone",
    );
    assert.equal(sql(db, "PRAGMA integrity_check"), "ok");
  });
}
