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
import { inPage, invokeFrom, windowRect } from "./windows.mjs";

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

// The screen as the X server shows it (the display the suite runs on): what the user sees, drawn
// by whatever page the window holds. A window whose page has lost its web process keeps showing
// the last frame that page drew.
async function rootShot(name) {
  const file = path.join(app.root, `${name}.png`);
  await run("import", ["-window", "root", file]);
  return file;
}

// A rectangle of a screen shot as a file of its own.
async function crop(file, { x, y, width, height }, name) {
  const out = path.join(app.root, `${name}.png`);
  await run("convert", [file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", out]);
  return out;
}

// How many pixels two images of one size differ in, beyond a small fuzz.
async function pixelsApart(a, b) {
  try {
    const { stderr } = await run("compare", ["-metric", "AE", "-fuzz", "8%", a, b, "null:"]);
    return Number.parseFloat(stderr);
  } catch (error) {
    // compare exits 1 when the images differ, with the count on stderr
    const count = Number.parseFloat(error.stderr);
    if (Number.isNaN(count)) throw error;
    return count;
  }
}

// The mean saturation of a rectangle: a painted avatar is coloured, a blank or loading page
// there is white.
async function saturation(file, rect) {
  const { stdout } = await run("convert", [
    file,
    "-crop",
    `${rect.width}x${rect.height}+${rect.x}+${rect.y}`,
    "+repage",
    "-colorspace",
    "HSL",
    "-channel",
    "G",
    "-separate",
    "-format",
    "%[fx:mean]",
    "info:",
  ]);
  return Number.parseFloat(stdout);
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

  // Where the main window's list and its empty conversation pane are on the screen.
  const win = await windowRect(app, "main");
  const layout = await inPage(
    app,
    "main",
    `const box = (el) => { const r = el.getBoundingClientRect();
       return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) }; };
     const empty = [...document.querySelectorAll("span")].find((s) => s.textContent === "选择一个会话开始聊天");
     return { avatars: [...document.querySelectorAll('[data-testid="conversation-row"]')].map((row) => box(row.firstElementChild)),
              pane: empty ? box(empty.parentElement) : null };`,
  );
  assert.ok(layout.pane, "no conversation is open");
  assert.ok(layout.avatars.length >= 2, JSON.stringify(layout.avatars));
  const onScreen = (r, inset = 4) => ({
    x: win.x + r.x + inset,
    y: win.y + r.y + inset,
    width: r.width - 2 * inset,
    height: r.height - 2 * inset,
  });
  const pane = onScreen(layout.pane, 24);
  const avatarsPainted = async (shot) => {
    for (const avatar of layout.avatars) {
      if ((await saturation(shot, onScreen(avatar))) < 0.2) return false;
    }
    return true;
  };
  // The list as the screen shows it, once it has caught up with the page.
  const emptyPane = await waitFor("the list painted on the screen", async () => {
    const shot = await rootShot("before");
    return (await avatarsPainted(shot)) ? crop(shot, pane, "empty-pane") : null;
  });
  // Bob's conversation opened: the screen's last frame of this page shows it, and the page that
  // comes after the loss starts on the list with no conversation open.
  await inPage(
    app,
    "main",
    `document.querySelector('[data-testid="conversation-row"][data-channel="u_bob-1"]').click();`,
  );
  await waitFor("the conversation open on the screen", async () => {
    const shot = await rootShot("open");
    return (await pixelsApart(await crop(shot, pane, "open-pane"), emptyPane)) > 500;
  });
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
    // The old page's IM link went with its process: one link is left, the new page's.
    await waitFor("the lost page's IM link closed", async () => {
      const links = await aliceLinks();
      return links.length === 1 && !linksBefore.includes(links[0]);
    });
    // What the user sees: the new page drew the list again (its avatars), with no conversation
    // open; the lost page's last frame showed Bob's conversation.
    await waitFor(
      "the new page's list on the screen",
      async () => {
        const shot = await rootShot("after");
        return (
          (await pixelsApart(await crop(shot, pane, "after-pane"), emptyPane)) < 50 &&
          (await avatarsPainted(shot))
        );
      },
      60000,
    );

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
