// The processor time a process tree has used, in milliseconds: the program's own process with
// the web and network processes it starts, every thread counted (Linux's schedstat, nanoseconds).
// A figure of work done, which a loaded machine stretches far less than the wall clock.

import fs from "node:fs";
import path from "node:path";

function childrenOf(pid) {
  const out = [];
  for (const task of safeList(`/proc/${pid}/task`)) {
    const text = safeRead(`/proc/${pid}/task/${task}/children`);
    for (const child of text.split(/\s+/)) if (child) out.push(Number(child));
  }
  return out;
}

function safeList(dir) {
  try {
    return fs.readdirSync(dir);
  } catch {
    return [];
  }
}

function safeRead(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return "";
  }
}

/** The process and all its descendants. */
export function processTree(pid) {
  const all = [];
  const queue = [pid];
  while (queue.length > 0) {
    const next = queue.shift();
    all.push(next);
    queue.push(...childrenOf(next));
  }
  return all;
}

/** Milliseconds on the processor of every thread of the process tree under `pid`. */
export function treeCpuMs(pid) {
  let ms = 0;
  for (const p of processTree(pid)) {
    for (const task of safeList(`/proc/${p}/task`))
      ms += threadSchedMs(p, task).run;
  }
  return ms;
}

/**
 * Milliseconds on the processor of the web processes' main threads under `pid`: the threads
 * that run the pages' scripts, styles and layout.
 */
export const pageThreadsCpuMs = (pid) => pageThreadsSchedMs(pid).run;

/**
 * The web processes' main threads under `pid`: milliseconds on the processor and milliseconds
 * they waited, ready to run, for a processor (what a loaded machine adds to a page's blocks).
 */
export function pageThreadsSchedMs(pid) {
  let run = 0;
  let wait = 0;
  for (const p of processTree(pid)) {
    if (!safeRead(`/proc/${p}/comm`).startsWith("WebKitWebProces")) continue;
    const thread = threadSchedMs(p);
    run += thread.run;
    wait += thread.wait;
  }
  return { run, wait };
}

/**
 * One thread's milliseconds on the processor and milliseconds it waited, ready to run, for one
 * (the main thread of process `pid` unless `task` is given).
 */
export function threadSchedMs(pid, task = pid) {
  const fields = safeRead(
    path.join(`/proc/${pid}/task`, String(task), "schedstat"),
  ).split(" ");
  return {
    run: Number(fields[0]) / 1e6 || 0,
    wait: Number(fields[1]) / 1e6 || 0,
  };
}

/**
 * The machine's processor time so far (clock ticks over all processors) and the part of it the
 * host of a virtual machine gave to others ("steal"): a guest's thread on a stolen processor
 * stands still, whatever its own scheduler does.
 */
export function machineTicks() {
  const fields = safeRead("/proc/stat")
    .split("\n")[0]
    .trim()
    .split(/\s+/)
    .slice(1, 9)
    .map(Number);
  return {
    total: fields.reduce((sum, v) => sum + (v || 0), 0),
    steal: fields[7] || 0,
  };
}

/** The share of the machine's processor time stolen between two `machineTicks` readings. */
export const stolenShare = (before, after) =>
  after.total > before.total
    ? (after.steal - before.steal) / (after.total - before.total)
    : 0;

/** The program's process id from the end-to-end harness's folder. */
export function appPid(app) {
  return Number(fs.readFileSync(path.join(app.root, "app.pid"), "utf8").trim());
}
