// Sign-in through the real binary against the simulated chat service: the QR code in the login
// window, its confirmation as a user, the main window with its IM link and store, a message
// acknowledged, sign-out from the page, a 401 that signs out, a user whose store cannot be
// opened, who is signed out again with the error and gets nothing of the previous user's, users
// whose damaged stores are kept aside for new ones, and a 401 before sign-in that does not sign
// out.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { startChatsim } from "../../tools/chatsim/testing.mjs";
import { paintedScreenshot, screenshotBothThemes, waitFor } from "./harness.mjs";
import { launchApp, stopAll } from "./startup.mjs";
import { inPage, openWindows, visibility } from "./windows.mjs";

const SIGN_IN_KEYS = [
  "token",
  "uid",
  "app_id",
  "role",
  "is_work",
  "name",
  "short_no",
  "sex",
];
let sim;
let app;

before(async () => {
  sim = await startChatsim();
  app = await launchApp(sim);
});

after(async () => {
  await stopAll({ app, sim });
});

// The text of the QR code the login window shows, once it shows one.
async function shownCode() {
  return waitFor("the QR code in the login window", async () => {
    const windows = await openWindows(app);
    if (!windows.has("login")) return null;
    return inPage(
      app,
      "login",
      `const code = document.querySelector("svg[data-qrcode]");
       return code && !document.getElementById("initial-loading") ? code.getAttribute("data-qrcode") : null;`,
    );
  });
}

const painted = (label, name) => paintedScreenshot(app, label, name);
const bothThemes = (label, name) => screenshotBothThemes(app, label, name, { light: "" });

async function signInAs(uid) {
  const code = await shownCode();
  const codes = (await sim.control("GET", "login")).codes;
  assert.equal(codes.at(-1).qrcode, code, "the window shows the newest code");
  await sim.control("POST", "login/latest/confirm", { uid });
}

// Signs in as `uid` and waits until the main window is shown and the login window has gone.
async function signInToMainWindow(uid) {
  await signInAs(uid);
  await waitFor(
    "the main window to be shown",
    async () => (await visibility(app, "main")) === "visible",
  );
  await waitFor(
    "the login window to go",
    async () => !(await openWindows(app)).has("login"),
  );
}

async function signedInKeys(label) {
  return inPage(
    app,
    label,
    `return Object.keys(localStorage).filter((k) => arguments[0].some((p) => k.startsWith(p)));`,
    SIGN_IN_KEYS,
  );
}

test("the login window shows the service's QR code", async () => {
  await shownCode();
  assert.equal(await visibility(app, "login"), "visible");
  const [light] = await bothThemes("login", "login-qrcode");
  assert.ok(fs.statSync(light).size > 1000);
});

test("a scan shows the scanning user and the green hint", async () => {
  await sim.control("POST", "login/latest/scan", { uid: "u_alice" });
  await waitFor("the scanned state", async () =>
    inPage(
      app,
      "login",
      `return document.body.textContent.includes("已扫描，请在手机上确认登录");`,
    ),
  );
  assert.equal(
    await inPage(
      app,
      "login",
      `return document.querySelector('[data-testid="login-uid"]').textContent;`,
    ),
    "u_alice",
  );
  await painted("login", "login-scanned");
});

test("confirming the code as a user opens the main window and its IM link", async () => {
  await signInToMainWindow("u_alice");

  const links = await waitFor("one connected IM link for u_alice", async () => {
    const all = (await sim.control("GET", "links")).links.filter(
      (l) => l.connected,
    );
    return all.length === 1 ? all : null;
  });
  assert.equal(links[0].uid, "u_alice");
  assert.equal(links[0].device_flag, 1);
  assert.ok(
    fs.existsSync(path.join(app.appData, "chat", "u_alice", "chat.db")),
  );

  await waitFor("the main page to say the link is up", async () =>
    inPage(
      app,
      "main",
      `return document.querySelector('[data-testid="im-status"]')?.dataset.status === "1";`,
    ),
  );
  assert.equal(
    await inPage(
      app,
      "main",
      `return document.querySelector('[data-testid="main-page"]').dataset.uid;`,
    ),
    "u_alice",
  );
  await bothThemes("main", "main-signed-in");
});

test("a message from the service is acknowledged and kept in the user's store", async () => {
  const record = await sim.control("POST", "messages", {
    from_uid: "u_bob",
    channel_id: "u_alice",
    channel_type: 1,
    text: "端到端的问候",
  });
  const id = String(record.message_idstr ?? record.message_id);
  await waitFor("the RECVACK of the message", async () => {
    const acks = (await sim.control("GET", "recvacks?uid=u_alice")).recvacks;
    return acks.some((a) => String(a.message_id) === id);
  });
  const db = path.join(app.appData, "chat", "u_alice", "chat.db");
  await waitFor("the message in chat.db", () => {
    const rows = spawnSync("sqlite3", [db, "select sender_id, content from messages"], { encoding: "utf8" });
    return rows.stdout.includes("u_bob|端到端的问候");
  });
});

test("signing out from the page leaves a fresh login window without sign-in keys", async () => {
  await inPage(
    app,
    "main",
    `document.querySelector('[data-testid="logout"]').click();`,
  );
  await shownCode();
  assert.equal(await visibility(app, "main"), "hidden");
  assert.deepEqual(await signedInKeys("login"), []);
  await waitFor("the IM link to close", async () =>
    (await sim.control("GET", "links")).links.every((l) => !l.connected),
  );
});

test("a 401 answer signs the user out", async () => {
  await sim.control("POST", "faults/route_fail", { path: "friend/sync", status: 401, count: 1 });
  const before = (await openWindows(app)).get("login");
  await signInAs("u_alice");
  // The main page's contact sync gets the 401 and signs out: a new login window replaces the
  // signed-in one, and the main window hides again.
  await waitFor("the 401 to be answered", async () =>
    (await sim.control("GET", "faults")).route_failures.length === 0,
  );
  await waitFor("a fresh login window after the 401", async () => {
    const login = (await openWindows(app)).get("login");
    if (!login || login.some((handle) => before.includes(handle))) return false;
    return (await visibility(app, "main")) === "hidden";
  });
  await shownCode();
  assert.deepEqual(await signedInKeys("login"), []);
});

const dbOf = (uid) => path.join(app.appData, "chat", uid, "chat.db");
const rows = (uid) =>
  spawnSync(
    "sqlite3",
    [
      dbOf(uid),
      "select id from conversations order by id; select id, content from messages order by id",
    ],
    { encoding: "utf8" },
  ).stdout;

test("a user whose store cannot be opened is signed out with the error and gets nothing of the previous user's", async () => {
  const aliceBefore = rows("u_alice");
  assert.match(aliceBefore, /端到端的问候/);
  // Not damage but a store SQLite cannot open at all: a folder where chat.db should be. It is
  // left as it is.
  fs.mkdirSync(path.join(dbOf("u_bob"), "kept"), { recursive: true });

  const signingIn = (await openWindows(app)).get("login");
  await signInAs("u_bob");
  // The main page cannot open u_bob's store: it signs out, and a new login window says why.
  const shownError = await waitFor(
    "a new login window with the error",
    async () => {
      const login = (await openWindows(app)).get("login");
      if (!login || login.some((handle) => signingIn.includes(handle)))
        return null;
      return inPage(
        app,
        "login",
        `return document.querySelector('[role="alert"]')?.textContent ?? null;`,
      );
    },
  );
  assert.equal(shownError, `Failed to open SQLite at ${dbOf("u_bob")}`);
  assert.equal(await visibility(app, "main"), "hidden");
  await shownCode();
  await bothThemes("login", "login-store-error");

  // No session ran for u_bob: no IM link, nothing of u_alice's on the main page, nothing written.
  const links = (await sim.control("GET", "links")).links;
  assert.deepEqual(
    links.filter((l) => l.uid === "u_bob"),
    [],
  );
  const mainText = await inPage(
    app,
    "main",
    "return document.body.textContent;",
  );
  assert.doesNotMatch(mainText, /端到端的问候|你好 Bob|你好 Alice/);
  assert.equal(rows("u_alice"), aliceBefore);
  assert.deepEqual(fs.readdirSync(path.dirname(dbOf("u_bob"))).filter((n) => n.startsWith("chat.db")), ["chat.db"]);
  assert.ok(fs.statSync(path.join(dbOf("u_bob"), "kept")).isDirectory());
});

// The store is a cache of what the service holds: a chat.db that SQLite calls damaged is kept
// aside and the user gets a new store, whichever way it is damaged.
test("a damaged store is kept aside and the user signs in with a new, working store", async () => {
  // u_carol's header is damaged; u_dave's store is a copy of u_alice's whose page of messages
  // is damaged, which only a write reads.
  fs.mkdirSync(path.dirname(dbOf("u_carol")), { recursive: true });
  fs.writeFileSync(dbOf("u_carol"), "z".repeat(2048));
  fs.mkdirSync(path.dirname(dbOf("u_dave")), { recursive: true });
  const copy = spawnSync("sqlite3", [dbOf("u_alice"), `.backup '${dbOf("u_dave")}'`], {
    encoding: "utf8",
  });
  assert.equal(copy.status, 0, copy.stderr);
  const [pageSize, root] = spawnSync(
    "sqlite3",
    [dbOf("u_dave"), "pragma page_size; select rootpage from sqlite_master where name='messages'"],
    { encoding: "utf8" },
  )
    .stdout.trim()
    .split("\n")
    .map(Number);
  assert.ok(root > 1, `messages' page ${root}`);
  const file = fs.openSync(dbOf("u_dave"), "r+");
  fs.writeSync(file, Buffer.alloc(pageSize, 0xee), 0, pageSize, (root - 1) * pageSize);
  fs.closeSync(file);

  for (const uid of ["u_carol", "u_dave"]) {
    const damaged = fs.readFileSync(dbOf(uid));
    await signInToMainWindow(uid);
    assert.equal(
      await waitFor("the main page of the user", () =>
        inPage(
          app,
          "main",
          `return document.querySelector('[data-testid="main-page"]')?.dataset.uid ?? null;`,
        ),
      ),
      uid,
    );
    // The damaged file is kept aside, byte for byte.
    const folder = path.dirname(dbOf(uid));
    const aside = fs.readdirSync(folder).filter((name) => /^chat\.db\.corrupt-[0-9TZ-]+$/.test(name));
    assert.equal(aside.length, 1, `${uid}: ${fs.readdirSync(folder)}`);
    assert.ok(fs.readFileSync(path.join(folder, aside[0])).equals(damaged), uid);
    // The new store takes what the service sends over the link.
    await waitFor("the main page to say the link is up", () =>
      inPage(
        app,
        "main",
        `return document.querySelector('[data-testid="im-status"]')?.dataset.status === "1";`,
      ),
    );
    const text = `新的存储 ${uid}`;
    await sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: uid,
      channel_type: 1,
      text,
    });
    await waitFor(`the message in ${uid}'s new chat.db`, () => rows(uid).includes(text));
    assert.doesNotMatch(rows(uid), /端到端的问候/);

    await inPage(app, "main", `document.querySelector('[data-testid="logout"]').click();`);
    await shownCode();
  }
});

test("a service that refuses the configuration read before sign-in: the login window stays and sign-in completes", async () => {
  await sim.control("POST", "faults/route_fail", {
    path: "common/appconfig",
    status: 401,
    count: 1000,
    without_token: true,
  });
  const before = (await openWindows(app)).get("login");
  await inPage(app, "login", "location.reload();");
  // The read and its retry 3 s later are both refused; the same login window keeps its code.
  await waitFor("two refused configuration reads", async () => {
    const fault = (await sim.control("GET", "faults")).route_failures[0];
    return fault && fault.count <= 998;
  });
  await shownCode();
  assert.deepEqual((await openWindows(app)).get("login"), before);
  await signInToMainWindow("u_alice");
  assert.equal(
    await inPage(
      app,
      "main",
      `return document.querySelector('[data-testid="main-page"]').dataset.uid;`,
    ),
    "u_alice",
  );
  await sim.control("DELETE", "faults");
});
