// Starts the real simulator for a test and talks to its control API. Plain ESM, no build step:
//
//   import { startChatsim } from "../../tools/chatsim/testing.mjs";
//   const sim = await startChatsim({ args: ["--server-version", "3"] });
//   await sim.control("POST", "login/latest/confirm", { uid: "u_alice" });
//   await sim.stop();
//
// `fixture` is a fixture file path or a fixture object (written to a temporary file).

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const START_TIMEOUT_MS = 20_000;

export async function startChatsim({ fixture, args = [], env = {} } = {}) {
  let tempDir;
  const argv = [...args];
  if (fixture !== undefined) {
    let path = fixture;
    if (typeof fixture === "object") {
      tempDir = mkdtempSync(join(tmpdir(), "chatsim-"));
      path = join(tempDir, "fixture.json");
      writeFileSync(path, JSON.stringify(fixture));
    }
    argv.push("--fixture", path);
  }
  if (!argv.includes("--port")) argv.push("--port", "0");
  const child = spawn(join(here, "chatsim"), argv, {
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
    if (env.CHATSIM_ECHO ?? process.env.CHATSIM_ECHO) process.stderr.write(chunk);
  });
  const exited = new Promise((resolve) =>
    child.once("exit", (code, signal) => resolve({ code, signal })),
  );

  const base = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(
      () => reject(new Error(`chatsim did not start in time: ${stderr}`)),
      START_TIMEOUT_MS,
    );
    child.stdout.setEncoding("utf8");
    const onData = (chunk) => {
      out += chunk;
      const newline = out.indexOf("\n");
      if (newline < 0) return;
      const match = /^chatsim listening on (http:\/\/127\.0\.0\.1:\d+\/v1\/)$/.exec(
        out.slice(0, newline),
      );
      clearTimeout(timer);
      child.stdout.off("data", onData);
      child.stdout.resume();
      if (match) resolve(match[1]);
      else reject(new Error(`unexpected first line from chatsim: ${out.slice(0, newline)}`));
    };
    child.stdout.on("data", onData);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`chatsim exited (${code ?? signal}) before it listened: ${stderr}`));
    });
  });
  const origin = base.replace(/\/v1\/$/, "");
  const port = Number(new URL(origin).port);

  async function control(method, path, body) {
    const response = await fetch(`${origin}/__sim/${path.replace(/^\/+/, "")}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    const json = text ? JSON.parse(text) : {};
    if (!response.ok)
      throw new Error(`chatsim control ${method} ${path}: ${response.status} ${json.msg ?? text}`);
    return json;
  }

  async function stop() {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    const result = await exited;
    if (tempDir) rmSync(tempDir, { recursive: true, force: true });
    return result;
  }

  return {
    port,
    origin,
    base,
    wsAddr: `ws://127.0.0.1:${port}/im`,
    control,
    stop,
    process: child,
    stderr: () => stderr,
  };
}
