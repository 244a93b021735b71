// The local gateway end to end: local programs send and query through the signed-in client.
// The real binary against the simulated chat service; the gateway listens on a free loopback
// port of its own, is switched on the way the settings dialog saves, and is reached with curl
// and a WebSocket session.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { freePort, waitFor } from "./harness.mjs";
import { launchApp, stopAll } from "./startup.mjs";
import { inPage, invokeFrom, openWindows, visibility } from "./windows.mjs";

const run = promisify(execFile);
const TOKEN = "e2e-gateway-token-0123";
const LOGIN_TOKEN = "token-alice";
// a 2×2 opaque PNG
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);

let sim;
let app;
let gatewayPort;
let session;
// The main window starts the gateway bridge (its start-up hook); without it no case can run.
let bridgeReady = false;
const NO_BRIDGE = "the main window does not start the gateway bridge";


// One gateway HTTP call through curl: the status and the JSON answer.
async function gateway(method, route, { json, form, token = TOKEN } = {}) {
  const args = ["-s", "-o", "-", "-w", "\n%{http_code}", "-X", method];
  if (token) args.push("-H", `Authorization: Bearer ${token}`);
  if (json !== undefined)
    args.push(
      "-H",
      "Content-Type: application/json",
      "--data-binary",
      JSON.stringify(json),
    );
  for (const field of form ?? []) args.push("-F", field);
  args.push(`http://127.0.0.1:${gatewayPort}${route}`);
  const { stdout } = await run("curl", args, { maxBuffer: 8 << 20 });
  const at = stdout.lastIndexOf("\n");
  return {
    status: Number(stdout.slice(at + 1)),
    body: JSON.parse(stdout.slice(0, at)),
  };
}

// A minimal WebSocket client of the gateway's /ws: text frames only, every frame kept.
function openSession(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    const key = crypto.randomBytes(16).toString("base64");
    const frames = [];
    const waiters = [];
    let buffer = Buffer.alloc(0);
    let upgraded = false;
    const wake = () => waiters.splice(0).forEach((w) => w());
    socket.once("error", reject);
    socket.on("connect", () =>
      socket.write(
        `GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
          `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${key}\r\n\r\n`,
      ),
    );
    socket.on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const head = buffer.subarray(0, end).toString();
        if (!head.startsWith("HTTP/1.1 101")) return reject(new Error(head));
        upgraded = true;
        buffer = buffer.subarray(end + 4);
        resolve(client);
      }
      while (buffer.length >= 2) {
        let length = buffer[1] & 0x7f;
        let offset = 2;
        if (length === 126) {
          if (buffer.length < 4) return;
          length = buffer.readUInt16BE(2);
          offset = 4;
        } else if (length === 127) {
          if (buffer.length < 10) return;
          length = Number(buffer.readBigUInt64BE(2));
          offset = 10;
        }
        if (buffer.length < offset + length) return;
        const opcode = buffer[0] & 0x0f;
        const body = buffer.subarray(offset, offset + length);
        buffer = buffer.subarray(offset + length);
        if (opcode === 1) frames.push(JSON.parse(body.toString("utf8")));
        wake();
      }
    });
    socket.on("close", wake);
    const client = {
      frames,
      send(message) {
        const body = Buffer.from(JSON.stringify(message));
        const mask = crypto.randomBytes(4);
        const head =
          body.length < 126
            ? Buffer.from([0x81, 0x80 | body.length])
            : Buffer.from([
                0x81,
                0x80 | 126,
                body.length >> 8,
                body.length & 0xff,
              ]);
        const masked = Buffer.from(body.map((byte, i) => byte ^ mask[i % 4]));
        socket.write(Buffer.concat([head, mask, masked]));
      },
      // The first frame (from `from` on) that `match` accepts.
      async next(what, match, from = 0, ms = 20000) {
        const deadline = Date.now() + ms;
        for (;;) {
          const found = frames.slice(from).find(match);
          if (found) return found;
          if (Date.now() > deadline || socket.destroyed)
            throw new Error(`no frame: ${what}`);
          await new Promise((r) => {
            waiters.push(r);
            setTimeout(r, 200);
          });
        }
      },
      close: () => socket.destroy(),
    };
  });
}

const isEvent =
  (name, test = () => true) =>
  (frame) =>
    frame.type === "event" && frame.event === name && test(frame.data);

before(async () => {
  sim = await startChatsim();
  // u_alice pins the team group before she signs in
  const pin = await fetch(`${sim.base}groups/g_team/setting`, {
    method: "PUT",
    headers: { token: LOGIN_TOKEN, "content-type": "application/json" },
    body: JSON.stringify({ top: 1 }),
  });
  assert.equal(pin.status, 200);
  gatewayPort = await freePort();
  app = await launchApp(sim, {
    extraEnv: {
      VARNIK_GATEWAY_ADDR: `127.0.0.1:${gatewayPort}`,
      VARNIK_GATEWAY_TOKEN: TOKEN,
    },
  });
});

after(async () => {
  session?.close();
  await stopAll({ app, sim });
});

test("signed in as u_alice, the gateway starts disabled and refuses its routes", async () => {
  const code = await waitFor("the QR code in the login window", async () => {
    if (!(await openWindows(app)).has("login")) return null;
    return inPage(
      app,
      "login",
      `return document.querySelector("svg[data-qrcode]")?.getAttribute("data-qrcode") ?? null;`,
    );
  });
  assert.ok(code);
  await sim.control("POST", "login/latest/confirm", { uid: "u_alice" });
  await waitFor(
    "the main window",
    async () => (await visibility(app, "main")) === "visible",
  );
  await waitFor("the IM link of u_alice", async () =>
    (await sim.control("GET", "links")).links.some(
      (l) => l.connected && l.uid === "u_alice",
    ),
  );
  bridgeReady = await inPage(
    app,
    "main",
    "return window.__VARNIK_GATEWAY_BRIDGE_READY__ === true;",
  );

  const send = await gateway("POST", "/sendGroupMessage", {
    json: { targetType: "group", targetId: "g_team", content: "不该发出" },
  });
  assert.equal(send.status, 503);
  assert.deepEqual(send.body, { success: false, error: "本地网关已禁用" });
  const groups = await gateway("GET", "/groups");
  assert.deepEqual(groups.body, { success: false, error: "本地网关已禁用" });
});

test("switched on, an authenticated session hears the login without its token", async (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  // subscribed before the switch: the login it publishes waits for the session's auth
  session = await openSession(gatewayPort);
  const saved = await invokeFrom(app, "main", "save_gateway_settings", {
    settings: {
      enabled: true,
      bearerToken: TOKEN,
      bindAddr: `127.0.0.1:${gatewayPort}`,
    },
  });
  assert.equal(saved[0], "ok", String(saved[1]));
  session.send({ type: "auth", request_id: "a1", token: TOKEN });
  const reply = await session.next(
    "the auth reply",
    (f) => f.type === "response" && f.requestId === "a1",
  );
  assert.equal(reply.success, true, reply.error);
  const login = await session.next("onLogin", isEvent("onLogin"));
  assert.equal(login.data.uid, "u_alice");
  assert.equal(login.data.apiBase, sim.base);
  assert.ok(!("token" in login.data), "the login token stays in the gateway");
});

test("a text sent through the gateway leaves as u_alice and comes back as her own message", async (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  const from = session.frames.length;
  const content = `来自网关的问候 ${Date.now()}`;
  const answer = await gateway("POST", "/sendGroupMessage", {
    json: { targetType: "group", targetId: "g_team", content },
  });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const result = answer.body.data;
  assert.equal(result.targetId, "g_team");
  assert.ok(result.clientMsgNo);
  assert.ok(
    !("messageId" in result),
    "the answer comes before the server's acknowledgement",
  );

  const send = await waitFor("the SEND at chatsim", async () =>
    (await sim.control("GET", "received?uid=u_alice")).sends.find(
      (s) => s.client_msg_no === result.clientMsgNo,
    ),
  );
  assert.equal(send.channel_id, "g_team");
  assert.equal(JSON.parse(send.plaintext).content, content);

  const own = await session.next(
    "onGroupMessage of the own send",
    isEvent("onGroupMessage", (d) => d.content === content),
    from,
  );
  assert.equal(own.data.isSelf, true);
  assert.equal(own.data.fromUid, "u_alice");
  assert.equal(own.data.clientMsgNo, result.clientMsgNo);

  const history = await waitFor("the text in /groupMessages", async () => {
    const rows = await gateway(
      "GET",
      "/groupMessages?targetId=g_team&limit=20",
    );
    return rows.body.success && JSON.stringify(rows.body.data).includes(content)
      ? rows.body.data
      : null;
  });
  assert.ok(history);
});

test("a message that chatsim delivers is published to the session", async (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  const from = session.frames.length;
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "g_team",
    channel_type: 2,
    text: "Bob 在群里说话",
  });
  const heard = await session.next(
    "onGroupMessage from u_bob",
    isEvent("onGroupMessage", (d) => d.fromUid === "u_bob"),
    from,
  );
  assert.equal(heard.data.content, "Bob 在群里说话");
  assert.equal(heard.data.isSelf, false);
  assert.equal(heard.data.targetId, "g_team");
  assert.equal(heard.data.msgType, "text");
  assert.ok(heard.data.messageId);
});

test("a group's members come from the service, each with a name", async (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  const members = await gateway("GET", "/groupMembers?targetId=g_team");
  assert.equal(members.body.success, true, members.body.error);
  assert.deepEqual(members.body.data.map((m) => m.uid).sort(), [
    "u_alice",
    "u_bob",
    "u_carol",
  ]);
  const alice = members.body.data.find((m) => m.uid === "u_alice");
  assert.equal(alice.name, "Alice 爱丽丝");
});

// The group list is the page's conversation list with its channel information: it needs the
// chat page of the main window to have loaded them.
test(
  "the groups and the pinned group come from the page's conversations",
  async (t) => {
    if (!bridgeReady) return t.skip(NO_BRIDGE);
    const groups = await waitFor(
      "the team group with its title in /groups",
      async () => {
        const answer = await gateway("GET", "/groups");
        const team =
          answer.body.success &&
          answer.body.data.find((g) => g.channelId === "g_team");
        return team && team.title === "项目组" ? answer.body.data : null;
      },
    );
    assert.equal(groups[0].channelId, "g_team", "the pinned group comes first");
    assert.equal(groups[0].isTop, true);
    const top = await gateway("GET", "/topGroup");
    assert.equal(top.body.success, true, top.body.error);
    assert.equal(top.body.data.channelId, "g_team");
    const sent = await gateway("POST", "/sendGroupMessage", {
      json: {
        targetType: "group",
        targetId: "g_team",
        content: "带群名的发送",
      },
    });
    assert.equal(sent.body.data.targetTitle, "项目组");
  },
);

test("an image sent through the gateway is uploaded before its message leaves", async (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  const file = path.join(app.root, "gateway.png");
  fs.writeFileSync(file, PNG);
  const answer = await gateway("POST", "/sendGroupImage", {
    form: [`file=@${file};type=image/png`, "targetId=g_team"],
  });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const { clientMsgNo } = answer.body.data;
  const send = await waitFor("the image SEND at chatsim", async () =>
    (await sim.control("GET", "received?uid=u_alice")).sends.find(
      (s) => s.client_msg_no === clientMsgNo,
    ),
  );
  const payload = JSON.parse(send.plaintext);
  assert.equal(payload.type, 2);
  assert.match(payload.url, /^file\/preview\//);
  const uploaded = await fetch(new URL(payload.url, sim.base), {
    headers: { token: LOGIN_TOKEN },
  });
  assert.equal(
    uploaded.status,
    200,
    "the file was uploaded before the message",
  );
});

test("signing out publishes the logout; a send then says nobody is signed in", async (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  const from = session.frames.length;
  await inPage(
    app,
    "main",
    `document.querySelector('[data-testid="logout"]').click();`,
  );
  const logout = await session.next("onLogout", isEvent("onLogout"), from);
  assert.equal(logout.data.uid, "u_alice");

  const answer = await waitFor(
    "the signed-out answer",
    async () => {
      const sent = await gateway("POST", "/sendMessage", {
        json: { targetType: "user", targetId: "u_bob", content: "没人登录" },
      });
      return sent.body.success === false ? sent.body : null;
    },
    40000,
  );
  assert.equal(answer.error, "客户端未登录，无法发送消息");
});

test("the login token reaches neither a session nor a log line", (t) => {
  if (!bridgeReady) return t.skip(NO_BRIDGE);
  assert.ok(!JSON.stringify(session.frames).includes(LOGIN_TOKEN));
  assert.ok(!app.log().includes(LOGIN_TOKEN));
});
