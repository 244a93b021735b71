// A page whose web process dies comes back: signed in, every web process of the program is
// ended the way a crash ends one (SIGKILL). The main window loads its page again and starts
// again with the signed-in user, and the local gateway's sends are carried out again. The real
// binary against the simulated chat service. WebKit ends the automation session when a page it
// drives loses its process, so what follows the loss is seen from outside: the new page's IM
// link at the chat service, its conversation list through the gateway, the log.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { freePort, waitFor } from "./harness.mjs";
import { signedInApp, stopAll } from "./startup.mjs";
import { inPage, invokeFrom } from "./windows.mjs";

const run = promisify(execFile);
const TOKEN = "e2e-page-loss-token-01";

let sim;
let app;
let gatewayPort;

// One gateway call through curl: the status and the JSON answer.
async function gatewaySend(targetId, content) {
  const { stdout } = await run("curl", [
    "-s",
    "-o",
    "-",
    "-w",
    "\n%{http_code}",
    "--max-time",
    "60",
    "-X",
    "POST",
    "-H",
    `Authorization: Bearer ${TOKEN}`,
    "-H",
    "Content-Type: application/json",
    "--data-binary",
    JSON.stringify({ targetType: "user", targetId, content }),
    `http://127.0.0.1:${gatewayPort}/sendMessage`,
  ]);
  const at = stdout.lastIndexOf("\n");
  return { status: Number(stdout.slice(at + 1)), body: JSON.parse(stdout.slice(0, at)) };
}

// The web processes the app started: its children named WebKitWebProcess.
function webProcessesOf(pid) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      // pid (comm) state ppid ...: the name may hold spaces and parentheses.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid && name.startsWith("WebKitWebProces") && fields[0] !== "Z") {
        found.push(Number(entry));
      }
    } catch {
      // ended while it was read
    }
  }
  return found;
}

const mainShowsTheList = () =>
  inPage(
    app,
    "main",
    `return !!document.querySelector('[data-testid="conversation-row"]') &&
            !document.getElementById("initial-loading") &&
            document.querySelector('[data-testid="im-status"]')?.dataset.status === "1" &&
            window.__VARNIK_GATEWAY_BRIDGE_READY__ === true;`,
  );

async function aliceLinks() {
  const { links } = await sim.control("GET", "links");
  return links.filter((l) => l.connected && l.uid === "u_alice").map((l) => l.id);
}

async function gatewayGroups() {
  const { stdout } = await run("curl", [
    "-s",
    "--max-time",
    "30",
    "-H",
    `Authorization: Bearer ${TOKEN}`,
    `http://127.0.0.1:${gatewayPort}/groups`,
  ]);
  return JSON.parse(stdout);
}

before(async () => {
  sim = await startChatsim();
  gatewayPort = await freePort();
  app = await signedInApp(sim, {
    extraEnv: {
      VARNIK_GATEWAY_ADDR: `127.0.0.1:${gatewayPort}`,
      VARNIK_GATEWAY_TOKEN: TOKEN,
    },
  });
  const saved = await invokeFrom(app, "main", "save_gateway_settings", {
    settings: { enabled: true, bearerToken: TOKEN, bindAddr: `127.0.0.1:${gatewayPort}` },
  });
  assert.equal(saved[0], "ok", String(saved[1]));
});

after(() => stopAll({ app, sim }));

test("every web process killed while signed in: the main page starts again signed in, with its list, and a gateway send is carried out", async () => {
  await waitFor("the conversation list in the main window", mainShowsTheList);
  const linksBefore = await aliceLinks();
  assert.ok(linksBefore.length > 0, "the main page's IM link is up");
  const appPid = Number(fs.readFileSync(path.join(app.root, "app.pid"), "utf8").trim());
  const killed = webProcessesOf(appPid);
  assert.ok(killed.length > 0, "the app runs web processes");
  for (const pid of killed) process.kill(pid, "SIGKILL");
  // A send while the page is gone: answered (carried out by the new page, or timed out), never
  // left hanging.
  const inFlight = gatewaySend("u_bob", `页面消失时的发送 ${Date.now()}`);

  try {
    await waitFor("the log to name the loss and the new load of the main page", () => {
      const log = app.log();
      return (
        /网页进程已退出 window=main reason=crashed/.test(log) &&
        /重新加载窗口页面 window=main url=varnik:\/\/app\/index\.html/.test(log)
      );
    });
    // The new page ran its start-up with the signed-in user: it opened an IM link of its own.
    await waitFor(
      "a new IM link of u_alice",
      async () => (await aliceLinks()).some((id) => !linksBefore.includes(id)),
      60000,
    );
    // Its conversation list is there again: the gateway's group list is read from it.
    const groups = await waitFor(
      "the team group in the new page's list",
      async () => {
        const answer = await gatewayGroups();
        return answer.success && answer.data.some((g) => g.channelId === "g_team")
          ? answer.data
          : null;
      },
      60000,
    );
    assert.ok(groups);

    const content = `页面恢复后的问候 ${Date.now()}`;
    const answer = await gatewaySend("u_bob", content);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    const { clientMsgNo } = answer.body.data;
    const sent = await waitFor("the SEND at chatsim", async () =>
      (await sim.control("GET", "received?uid=u_alice")).sends.find(
        (s) => s.client_msg_no === clientMsgNo,
      ),
    );
    assert.equal(sent.channel_id, "u_bob");
    assert.equal(JSON.parse(sent.plaintext).content, content);

    const early = await inFlight;
    assert.ok(
      early.body.success === true || early.body.error === "等待前端发送结果超时",
      JSON.stringify(early.body),
    );
    assert.equal(app.exitCode(), null, "the app runs on");
  } catch (error) {
    // What the program said about it: the WebDriver session is gone with the page.
    console.log(app.log().split("\n").slice(-40).join("\n"));
    throw error;
  }
});
