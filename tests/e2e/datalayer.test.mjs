// The page's data layer through the real binary against the simulated chat service: messages
// that reach the IM client land in the user's chat.db with their exact 64-bit ids, a send is
// stored as sending and rewritten by its acknowledgement, an image sent is uploaded first and
// stored with its remote path, the store still holds a conversation after a restart while the
// service is slow, messages revoked while the user was offline are stored revoked whichever of
// a message and its revoke comes first in the reconnect's burst, an image message's picture and
// thumbnail end up in the media cache, and a download from another host never carries the
// sign-in token. The page sends through the local gateway, which drives its IM client.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { isDeepStrictEqual } from "node:util";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { freePort, screenshot, stopApp, waitFor } from "./harness.mjs";
import { gradientPng } from "./images.mjs";
import { openConversation, openConversationShown, signInByQr } from "./session.mjs";
import { chatDbOf, lastingDataHome, launchApp, queryChatDb, stopAll } from "./startup.mjs";
import { inPage, invokeFrom } from "./windows.mjs";

const BOB_CONVERSATION = "1_u_bob";
const GATEWAY_TOKEN = "e2e-datalayer-gateway-token";
// The local gateway sends through the page's IM client: the way this suite makes the page send.
let gatewayPort;
let sim;
let app;
// The data folder outlives one run of the app, so a restart finds the same store.
let dataHome;
// The client message number of the image whose upload the service refused.
let refusedImage;

function chatDb() {
  return chatDbOf(dataHome);
}

// Rows of chat.db as objects; [] while the file is not there yet.
const queryDb = queryChatDb;

async function launch() {
  return launchApp(sim, {
    dataHome,
    extraEnv: {
      VARNIK_GATEWAY_ADDR: `127.0.0.1:${gatewayPort}`,
      VARNIK_GATEWAY_TOKEN: GATEWAY_TOKEN,
    },
  });
}

// Rows of chat.db, or null while there are none (for waitFor).
function rowsOf(sql) {
  const rows = queryDb(chatDb(), sql);
  return rows.length ? rows : null;
}

// One gateway call: the JSON answer's data, or a thrown error with its answer.
async function gateway(route, body) {
  const headers = { authorization: `Bearer ${GATEWAY_TOKEN}` };
  if (!(body instanceof FormData)) headers["content-type"] = "application/json";
  const answer = await fetch(`http://127.0.0.1:${gatewayPort}${route}`, {
    method: "POST",
    headers,
    body: body instanceof FormData ? body : JSON.stringify(body),
  });
  const json = await answer.json();
  if (!answer.ok || !json.success)
    throw new Error(`${route}: ${answer.status} ${JSON.stringify(json)}`);
  return json.data;
}

// The SEND chatsim got for this client message number, its 64-bit message id as exact text.
async function receivedSend(clientMsgNo) {
  const text = await (
    await fetch(`${sim.origin}/__sim/received?uid=u_alice`)
  ).text();
  const sends = JSON.parse(
    text.replace(/"message_id":(\d+)/g, '"message_id":"$1"'),
  ).sends;
  return sends.find((s) => s.client_msg_no === clientMsgNo) ?? null;
}

async function invokeOk(cmd, args) {
  const [outcome, value] = await invokeFrom(app, "main", cmd, args);
  if (outcome !== "ok") throw new Error(`${cmd}: ${value}`);
  return value;
}

// A loopback server on an origin of its own that answers every GET with a PNG and records the
// request headers it got.
async function recordingServer() {
  const requests = [];
  const body = gradientPng(32, 32);
  const server = http.createServer((req, res) => {
    requests.push({ url: req.url, headers: req.headers });
    res.writeHead(200, {
      "content-type": "image/png",
      "content-length": body.length,
    });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

before(async () => {
  dataHome = lastingDataHome("datalayer");
  sim = await startChatsim();
  gatewayPort = await freePort();
  app = await launch();
  await signInByQr(app, sim);
  await invokeOk("save_gateway_settings", {
    settings: {
      enabled: true,
      bearerToken: GATEWAY_TOKEN,
      bindAddr: `127.0.0.1:${gatewayPort}`,
    },
  });
});

after(async () => {
  await stopAll({ app, sim, dataHome });
});

test("incoming messages land in chat.db with their exact 64-bit ids, seqs and sent status", async () => {
  const texts = ["第一条", "第二条", "第三条"];
  const records = [];
  for (const text of texts) {
    records.push(
      await sim.control("POST", "messages", {
        from_uid: "u_bob",
        channel_id: "u_alice",
        channel_type: 1,
        text,
      }),
    );
  }
  const ids = records.map((r) => String(r.message_idstr));
  // New ids start above 2^53: a double on the way would change them.
  assert.ok(ids.every((id) => BigInt(id) > 2n ** 53n));
  const rows = await waitFor("the three messages in chat.db", () => {
    const found = queryDb(
      chatDb(),
      `select id, conversation_id, sender_id, content, message_seq, status, type
         from messages where id in (${ids.map((id) => `'${id}'`).join(",")})`,
    );
    return found.length === ids.length ? found : null;
  });
  for (const [i, record] of records.entries()) {
    const row = rows.find((r) => r.id === ids[i]);
    assert.deepEqual(
      {
        conversation: row.conversation_id,
        sender: row.sender_id,
        content: row.content,
        seq: row.message_seq,
        status: row.status,
        type: row.type,
      },
      {
        conversation: BOB_CONVERSATION,
        sender: "u_bob",
        content: texts[i],
        seq: record.message_seq,
        status: 1,
        type: "text",
      },
    );
  }
});

test("messages the service marks not to persist, and commands, stay out of chat.db", async () => {
  const skipped = await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text: "不要保存",
    header: { no_persist: 1 },
  });
  await sim.control("POST", "commands", {
    uid: "u_alice",
    cmd: "e2eCommand",
    param: {},
    channel_id: "u_bob",
    channel_type: 1,
  });
  const kept = await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text: "要保存",
  });
  await waitFor(
    "the later message in chat.db",
    () =>
      queryDb(
        chatDb(),
        `select id from messages where id = '${kept.message_idstr}'`,
      ).length,
  );
  assert.deepEqual(
    queryDb(
      chatDb(),
      `select id from messages where id = '${skipped.message_idstr}' or content in ('不要保存', '')`,
    ),
    [],
  );
});

test("a sent message's row is written as sending, then rewritten by its SENDACK", async () => {
  await sim.control("POST", "faults/delay_sendack", {
    uid: "u_alice",
    ms: 1500,
  });
  try {
    const content = `发给 Bob ${Date.now()}`;
    const { clientMsgNo } = await gateway("/sendMessage", {
      targetType: "user",
      targetId: "u_bob",
      content,
    });
    const row = (where) =>
      rowsOf(
        `select id, conversation_id, sender_id, content, message_seq, status, client_msg_no
           from messages where client_msg_no = '${clientMsgNo}' ${where}`,
      );
    const [sending] = await waitFor("the sending row", () =>
      row("and status = 0"),
    );
    assert.equal(sending.conversation_id, BOB_CONVERSATION);
    assert.equal(sending.sender_id, "u_alice");
    assert.equal(sending.content, content);
    const send = await waitFor("the SEND at chatsim", () =>
      receivedSend(clientMsgNo),
    );
    assert.ok(BigInt(send.message_id) > 2n ** 53n);
    const acked = await waitFor("the row rewritten by the SENDACK", () =>
      row("and status = 1"),
    );
    assert.equal(acked.length, 1);
    assert.deepEqual(
      { id: acked[0].id, seq: acked[0].message_seq, status: acked[0].status },
      { id: send.message_id, seq: send.message_seq, status: 1 },
    );
    assert.equal(row("")?.length, 1, "one row for the message");
  } finally {
    await sim.control("POST", "faults/delay_sendack", { off: true });
  }
});

test("an image sent from the page is uploaded before its SEND; the peer and the store get the remote path", async () => {
  const picture = gradientPng(64, 48);
  const form = new FormData();
  form.append("file", new Blob([picture], { type: "image/png" }), "sent.png");
  form.append("targetId", "g_team");
  // The gateway knows a group once the IM client holds its conversation; with no chat page to
  // load the list, a message in the group brings it.
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "g_team",
    channel_type: 2,
    text: "发张图吧",
  });
  const { clientMsgNo } = await waitFor(
    "the image send through the gateway",
    () => gateway("/sendGroupImage", form),
  );
  const send = await waitFor("the image SEND at chatsim", () =>
    receivedSend(clientMsgNo),
  );
  const payload = JSON.parse(send.plaintext);
  assert.equal(payload.type, 2);
  assert.match(
    payload.url,
    /^file\/preview\//,
    "the peer gets the service's path",
  );
  const uploaded = await fetch(new URL(payload.url, sim.base));
  assert.equal(
    uploaded.status,
    200,
    "the file was there when the message left",
  );
  assert.deepEqual(Buffer.from(await uploaded.arrayBuffer()), picture);
  const seen = await sim.control(
    "GET",
    "channels/2/g_team/messages?viewer=u_bob",
  );
  const record = seen.messages.find((m) => m.client_msg_no === clientMsgNo);
  assert.equal(
    record?.payload.url,
    payload.url,
    "Bob's copy names the remote path",
  );
  const [row] = await waitFor("the acknowledged image row", () =>
    rowsOf(
      `select conversation_id, type, image_url, status from messages
        where client_msg_no = '${clientMsgNo}' and status = 1`,
    ),
  );
  assert.equal(row.conversation_id, "2_g_team");
  assert.equal(row.type, "image");
  assert.ok(
    row.image_url?.endsWith(payload.url),
    `the stored image URL (${row.image_url})`,
  );
});

test("an image whose upload is refused as too large shows the toast and never leaves as sent", async () => {
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "g_team",
    channel_type: 2,
    text: "再发一张",
  });
  await openConversation(app, "g_team", 2);
  await waitFor("the team's conversation open", () =>
    inPage(
      app,
      "main",
      `return !!document.querySelector('[data-testid="conversation-page"]');`,
    ),
  );
  await sim.control("POST", "faults/route_fail", {
    path: "file/upload",
    method: "POST",
    status: 413,
    msg: "文件太大",
  });
  try {
    const form = new FormData();
    form.append(
      "file",
      new Blob([gradientPng(32, 32)], { type: "image/png" }),
      "too-big.png",
    );
    form.append("targetId", "g_team");
    const { clientMsgNo } = await waitFor(
      "the image send through the gateway",
      () => gateway("/sendGroupImage", form),
    );
    await waitFor("the error toast in the main window", () =>
      inPage(
        app,
        "main",
        `return document.body.innerText.includes("图片太大，发送失败");`,
      ),
    );
    await screenshot(app, "main", "datalayer-upload-too-large");
    refusedImage = clientMsgNo;
    const [row] = await waitFor("the image's row", () =>
      rowsOf(
        `select status from messages where client_msg_no = '${clientMsgNo}'`,
      ),
    );
    assert.notEqual(row.status, 1, "the store does not hold it as sent");
    assert.equal(await receivedSend(clientMsgNo), null, "no SEND left for it");
    assert.deepEqual(
      (await sim.control("GET", "faults")).route_failures,
      [],
      "the upload was tried",
    );
  } finally {
    await sim.control("DELETE", "faults");
  }
});

test("the open conversation shows the refused image as failed, never as sent", async () => {
  assert.ok(refusedImage, "the refused image was sent");
  const clientMsgNo = refusedImage;
  // The open conversation marks it failed: the failure icon, no sent tick.
  const mark = await waitFor(
    "the image's row marked failed in the open conversation",
    async () => {
      const found = await inPage(
        app,
        "main",
        `const row = document.getElementById(arguments[0]);
         return row && { failed: !!row.querySelector('[aria-label="发送失败"]'),
                         sent: !!row.querySelector('[aria-label="已发送"]') };`,
        clientMsgNo,
      );
      return found?.failed ? found : null;
    },
  );
  assert.equal(mark.sent, false, "never shown as sent");
});

test("after a restart the store answers the conversation's messages while the service is slow, stale sends are marked failed and a failed upload still shows failed", async () => {
  const before = queryDb(
    chatDb(),
    `select id from messages where conversation_id = '${BOB_CONVERSATION}' order by message_seq`,
  ).map((r) => r.id);
  assert.ok(before.length >= 3);
  await stopApp(app);
  // Two sends left behind by the last run: one ten minutes old, one just now.
  const now = Math.floor(Date.now() / 1000);
  const left = spawnSync(
    "sqlite3",
    [
      chatDb(),
      `insert into messages (id, conversation_id, sender_id, content, created_at, client_msg_no, status)
       values ('e2e-stale', '${BOB_CONVERSATION}', 'u_alice', '旧的发送', ${now - 600}, 'e2e-stale', 0),
              ('e2e-fresh', '${BOB_CONVERSATION}', 'u_alice', '新的发送', ${now + 60}, 'e2e-fresh', 0)`,
    ],
    { encoding: "utf8" },
  );
  assert.equal(left.status, 0, left.stderr);
  before.push("e2e-stale", "e2e-fresh");
  const delayMs = 8000;
  for (const route of ["message/channel/sync", "conversation/sync"]) {
    await sim.control("POST", "faults/route_delay", {
      path: route,
      ms: delayMs,
    });
  }
  try {
    app = await launch();
    await signInByQr(app, sim);
    const askedAt = Date.now();
    const rows = await invokeOk("get_messages", {
      conversationId: BOB_CONVERSATION,
      limit: 50,
      offset: 0,
    });
    const elapsed = Date.now() - askedAt;
    assert.ok(elapsed < delayMs, `the store answered in ${elapsed} ms`);
    assert.deepEqual(
      rows.map((r) => String(r.id)).sort(),
      [...before].sort(),
      "every stored message of the conversation comes back from the store",
    );
    assert.equal(
      (await sim.control("GET", "faults")).route_delays.length,
      2,
      "the service was still slow",
    );
    // The start-up cleanup marks the stale send failed and leaves the fresh one sending.
    await waitFor(
      "the stale send marked failed",
      () =>
        queryDb(
          chatDb(),
          "select status from messages where id = 'e2e-stale'",
        )[0]?.status === 2,
    );
    assert.equal(
      queryDb(chatDb(), "select status from messages where id = 'e2e-fresh'")[0]
        ?.status,
      0,
    );
    await screenshot(app, "main", "datalayer-restarted");
    // The image whose upload was refused reads back from the store as failed, with its mark.
    assert.ok(refusedImage, "the refused image was sent");
    await openConversation(app, "g_team", 2);
    await waitFor(
      "the refused image still marked failed after the restart",
      () =>
        inPage(
          app,
          "main",
          `const row = document.getElementById(arguments[0]);
         return !!row && !!row.querySelector('[aria-label="发送失败"]') &&
           !row.querySelector('[aria-label="已发送"]');`,
          refusedImage,
        ),
    );
  } finally {
    for (const route of ["message/channel/sync", "conversation/sync"]) {
      await sim.control("POST", "faults/route_delay", { path: route, ms: 0 });
    }
  }
});

test("opening a conversation catches up a gap in its stored seqs and its missing newest message", async () => {
  const conversation = "1_u_carol";
  const records = [];
  for (let i = 1; i <= 6; i++) {
    records.push(
      await sim.control("POST", "messages", {
        from_uid: "u_carol",
        channel_id: "u_alice",
        channel_type: 1,
        text: `卡罗的第 ${i} 条`,
      }),
    );
  }
  const seqs = records.map((r) => r.message_seq);
  const stored = () =>
    queryDb(
      chatDb(),
      `select message_seq from messages where conversation_id = '${conversation}' order by message_seq`,
    ).map((r) => r.message_seq);
  await waitFor("Carol's six messages in chat.db", () =>
    seqs.every((q) => stored().includes(q)),
  );
  // The store misses the third, the fourth and the newest message.
  const missing = [seqs[2], seqs[3], seqs[5]];
  const removed = spawnSync(
    "sqlite3",
    [
      chatDb(),
      `delete from messages where conversation_id = '${conversation}' and message_seq in (${missing})`,
    ],
    { encoding: "utf8" },
  );
  assert.equal(removed.status, 0, removed.stderr);
  assert.equal(
    await invokeOk("get_first_gap_seq", { conversationId: conversation }),
    seqs[1],
  );
  // The conversation's record still names the newest message as its last.
  assert.equal(
    await invokeOk("get_last_message_seq", { conversationId: conversation }),
    seqs[5],
  );

  await openConversation(app, "u_carol", 1);
  await waitFor("the missing seqs back in chat.db", () =>
    missing.every((q) => stored().includes(q)),
  );
  assert.deepEqual(
    stored(),
    [...seqs].sort((a, b) => a - b),
    "one row per message",
  );
  await screenshot(app, "main", "datalayer-gap-caught-up");
});

test("an image message's full file and thumbnail are in the media cache after download_image", async () => {
  // Bob uploads a picture as the service's file routes take it, then sends it to Alice.
  const picture = gradientPng(640, 480);
  const name = `/1/u_alice/e2e-${Date.now()}.png`;
  const headers = { token: "token-bob" };
  const target = await (
    await fetch(
      `${sim.base}file/upload?path=${encodeURIComponent(name)}&type=chat`,
      { headers },
    )
  ).json();
  const form = new FormData();
  form.append("file", new Blob([picture], { type: "image/png" }), "e2e.png");
  const uploaded = await (
    await fetch(new URL(target.url, sim.base), {
      method: "POST",
      headers,
      body: form,
    })
  ).json();
  assert.match(uploaded.path, /^file\/preview\//);
  const record = await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    payload: { type: 2, url: uploaded.path, width: 640, height: 480 },
  });
  const id = String(record.message_idstr);
  const [row] = await waitFor("the image message in chat.db", () => {
    const found = queryDb(
      chatDb(),
      `select id, type, image_url from messages where id = '${id}'`,
    );
    return found.length ? found : null;
  });
  assert.equal(row.type, "image");
  assert.ok(
    row.image_url?.endsWith(uploaded.path),
    `the stored image URL (${row.image_url})`,
  );

  const paths = await invokeOk("download_image", {
    messageId: id,
    url: new URL(uploaded.path, sim.base).href,
    token: "token-alice",
  });
  const cacheRoot = path.join(dataHome, "app.varnik.desktop");
  for (const file of [paths.local_path, paths.thumb_path]) {
    assert.ok(file && fs.existsSync(file), `${file} exists`);
    assert.ok(
      path.resolve(file).startsWith(cacheRoot),
      `${file} is in the app's data folder`,
    );
  }
  assert.deepEqual(
    fs.readFileSync(paths.local_path),
    picture,
    "the full file is the upload",
  );
  const thumb = fs.readFileSync(paths.thumb_path);
  assert.deepEqual(
    thumb.subarray(0, 8),
    picture.subarray(0, 8),
    "a PNG keeps a PNG thumbnail",
  );
  assert.deepEqual(
    [thumb.readUInt32BE(16), thumb.readUInt32BE(20)],
    [480, 360],
    "the thumbnail is bounded to 480 pixels a side",
  );
  const [stored] = queryDb(
    chatDb(),
    `select local_path, thumb_path, media_status from messages where id = '${id}'`,
  );
  assert.deepEqual(stored, {
    local_path: paths.local_path,
    thumb_path: paths.thumb_path,
    media_status: "done",
  });
  // A second download is answered from the cache.
  assert.deepEqual(
    await invokeOk("download_image", {
      messageId: id,
      url: "http://127.0.0.1:1/gone.png",
      token: "",
    }),
    paths,
  );
});

test("downloads from another host never receive the sign-in token", async () => {
  const other = await recordingServer();
  try {
    const token = await inPage(
      app,
      "main",
      "const key = Object.keys(localStorage).find((k) => k.startsWith('token')); return key ? localStorage.getItem(key) : null;",
    );
    assert.ok(token, "the page holds the sign-in token");
    await invokeOk("download_avatar", {
      channelId: "u_bob",
      channelType: 1,
      url: `${other.origin}/avatar.png`,
      token,
      force: true,
    });
    await invokeOk("download_image", {
      messageId: "e2e-foreign-image",
      url: `${other.origin}/image.png`,
      token,
    });
    assert.deepEqual(
      other.requests.map((r) => r.url).sort(),
      ["/avatar.png", "/image.png"],
      "both downloads reached the other host",
    );
    for (const request of other.requests) {
      for (const [header, value] of Object.entries(request.headers)) {
        assert.ok(
          !String(value).includes(token),
          `${request.url}: the ${header} header`,
        );
      }
    }
  } finally {
    await other.close();
  }
});

// The links of u_alice that the service counts as signed in (their ids).
async function aliceLinks() {
  const { links } = await sim.control("GET", "links");
  return links.filter((l) => l.uid === "u_alice" && l.connected).map((l) => l.id);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test("contents nested 30,000 levels deep (quotes and merged forwards whose records carry 64-bit ids too) and a text in one WebSocket message: each is acknowledged and stored, the text shown once, on the same link", async () => {
  const links = await aliceLinks();
  assert.equal(links.length, 1);
  const text = "嵌套之后的消息";
  const recordId = "1234567890123456789";
  const { messages } = await sim.control("POST", "deliver", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    items: [
      { nested: 30_000 },
      { nested: 30_000, kind: "merge", record_id: recordId },
      { nested: 30_000, kind: "reply", record_id: recordId },
      { text },
    ],
  });
  await waitFor("the text in chat.db", () =>
    rowsOf(`select id from messages where content = '${text}'`),
  );
  await waitFor("every message acknowledged", async () => {
    const { recvacks } = await sim.control("GET", "recvacks?uid=u_alice");
    return messages.every((m) => recvacks.some((a) => a.message_id === m.message_id));
  });
  for (const [i, kind] of [
    [1, "merged forward"],
    [2, "quote"],
  ]) {
    await waitFor(`the ${kind} with 64-bit ids in chat.db`, () =>
      rowsOf(`select id from messages where id = '${messages[i].message_id}'`),
    );
  }
  await waitFor("the text as Bob's conversation's digest", () =>
    inPage(
      app,
      "main",
      `const row = document.querySelector('[data-testid="conversation-row"][data-channel="u_bob-1"]');
       return !!row && row.querySelector('[data-testid="conversation-digest"]').textContent.includes(arguments[0]);`,
      text,
    ),
  );
  // longer than the reconnect delay: a link that fell over would be a new one by now
  await sleep(3500);
  assert.deepEqual(await aliceLinks(), links);
  assert.equal(
    queryDb(chatDb(), `select count(*) as n from messages where content = '${text}'`)[0].n,
    1,
  );
});

test("a group's @-mark survives reconnects", async () => {
  await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "g_team",
    channel_type: 2,
    payload: { type: 1, content: "@Alice 来看看", mention: { uids: ["u_alice"] } },
  });
  const marked = () =>
    inPage(
      app,
      "main",
      `const row = document.querySelector('[data-testid="conversation-row"][data-channel="g_team-2"]');
       return !!row && row.textContent.includes("[有人@我]");`,
    );
  // each reconnect syncs the conversation list and then the reminders; the first one brings the
  // mention's reminder
  const reconnect = async () => {
    const before = await aliceLinks();
    // the reminder sync of this reconnect fails: the mark can only come from what is known
    await sim.control("POST", "faults/route_fail", { path: "message/reminder/sync" });
    await sim.control("POST", "links/close", { uid: "u_alice" });
    await waitFor("a new link", async () => {
      const now = await aliceLinks();
      return now.length === 1 && !before.includes(now[0]);
    });
    await waitFor(
      "the reminder sync after the conversation sync",
      async () => (await sim.control("GET", "faults")).route_failures.length === 0,
    );
  };
  await sim.control("POST", "links/close", { uid: "u_alice" });
  await waitFor("the mark after the first reconnect", marked);
  for (let i = 0; i < 2; i++) {
    await reconnect();
    await sleep(500);
    assert.equal(await marked(), true, `the mark after reconnect ${i + 2}`);
  }
  await screenshot(app, "main", "datalayer-mention-mark-after-reconnect");
});

test("messages revoked while the receiver was offline, delivered with their revokes in the reconnect burst, are stored revoked and stay so after a restart", async () => {
  // another conversation is open: only the sync layer stores what Bob's conversation receives
  await openConversationShown(app, "g_team", 2);
  const before = await aliceLinks();
  // Alice's next link gets no CONNACK: she stays offline until the app gives it up
  await sim.control("POST", "faults/silent_connect", { uid: "u_alice" });
  await sim.control("POST", "links/close", { uid: "u_alice" });
  const sent = [];
  for (const text of [`离线时撤回 ${Date.now()}`, `先到撤回 ${Date.now()}`]) {
    const record = await sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "u_alice",
      channel_type: 1,
      text,
    });
    const id = String(record.message_idstr);
    const revoked = await fetch(
      `${sim.base}message/revoke?channel_id=u_alice&channel_type=1&message_id=${id}&client_msg_no=${record.client_msg_no}`,
      { method: "POST", headers: { token: "token-bob" } },
    );
    assert.equal(revoked.status, 200, await revoked.text());
    sent.push({ id, text, clientMsgNo: record.client_msg_no });
  }
  await waitFor(
    "Alice online again",
    async () => {
      const now = await aliceLinks();
      return now.length === 1 && !before.includes(now[0]);
    },
    30000,
  );
  const stored = () =>
    queryDb(
      chatDb(),
      `select json_extract(payload, '$._revoke') as revoke, json_extract(payload, '$._revoker') as revoker
         from messages where id in (${sent.map((m) => `'${m.id}'`).join(",")}) order by id`,
    );
  assert.deepEqual(stored(), [], "the messages reached Alice only in the burst");
  // the reconnect's burst in one WebSocket message: the first message, then its revoke; the
  // second one's revoke, then the message
  const revoke = (m) => ({
    cmd: "messageRevoke",
    param: { message_id: m.id, client_msg_no: m.clientMsgNo },
  });
  await sim.control("POST", "deliver", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    uid: "u_alice",
    items: [{ message_id: sent[0].id }, revoke(sent[0]), revoke(sent[1]), { message_id: sent[1].id }],
  });
  const revokedByBob = [
    { revoke: 1, revoker: "u_bob" },
    { revoke: 1, revoker: "u_bob" },
  ];
  await waitFor("both messages stored revoked by Bob", () =>
    isDeepStrictEqual(stored(), revokedByBob),
  );

  await stopApp(app);
  app = await launch();
  await signInByQr(app, sim);
  assert.deepEqual(stored(), revokedByBob, "still revoked after the restart");
  await openConversation(app, "u_bob", 1);
  for (const m of sent) {
    await waitFor(`the revoke notice in the place of "${m.text}"`, () =>
      inPage(
        app,
        "main",
        `const row = document.getElementById(arguments[0]);
         return !!row && row.textContent.includes("撤回了一条消息") && !row.textContent.includes(arguments[1]);`,
        m.clientMsgNo,
        m.text,
      ),
    );
  }
  await screenshot(app, "main", "datalayer-revoked-offline");
});

test("a first IM connection left unanswered is given up: the app connects again by itself and messages pushed after arrive", async () => {
  await stopApp(app);
  await sim.control("POST", "faults/silent_connect", { uid: "u_alice" });
  app = await launch();
  await signInByQr(app, sim);
  const { links } = await sim.control("GET", "links");
  assert.deepEqual(
    links.filter((l) => l.uid === "u_alice").map((l) => l.connected),
    [true],
    "the silent link was closed by the app, the next one is up",
  );
  assert.equal((await sim.control("GET", "faults")).link.silent_connect, undefined);
  const record = await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text: "静默之后",
  });
  await waitFor("the message pushed after the reconnect in chat.db", () =>
    rowsOf(`select id from messages where id = '${record.message_idstr}'`),
  );
});
