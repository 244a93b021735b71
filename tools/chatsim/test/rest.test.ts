// REST answers of a running simulator: sign-in, the shapes that conversation and message sync
// read, state changes with their system commands, route faults.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startChatsim, type RunningChatsim } from "../testing.mjs";
import { WebClient } from "./web_client.ts";

let sim: RunningChatsim;
const clients: WebClient[] = [];

beforeAll(async () => {
  sim = await startChatsim({ args: ["--poll-hold-ms", "400"] });
});
afterAll(async () => {
  await sim.stop();
});
beforeEach(async () => {
  for (const c of clients.splice(0)) c.close();
  await sim.control("POST", "reset");
});

async function call(
  method: string,
  path: string,
  body?: unknown,
  token: string | null = "token-alice",
) {
  const headers: Record<string, string> = { "content-type": "application/json" };
  if (token !== null) headers.token = token;
  const r = await fetch(sim.base + path, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await r.text();
  return { status: r.status, text, json: JSON.parse(text) as any };
}

async function connect(uid: string): Promise<WebClient> {
  const c = await WebClient.connect(sim.wsAddr, uid, `token-${uid.slice(2)}`);
  clients.push(c);
  return c;
}

const commandsOf = (c: WebClient, cmd?: string) =>
  c.commands.map((r) => r.content).filter((x) => cmd === undefined || x?.cmd === cmd);

describe("sign-in", () => {
  it("waitScan, scanned with uid, authed with a one-shot auth code", async () => {
    const code = await call(
      "GET",
      "user/loginuuid?device_id=d&device_name=n&device_model=m",
      undefined,
      null,
    );
    expect(code.status).toBe(200);
    const { uuid, qrcode } = code.json;
    expect(qrcode).toContain(uuid);
    expect((await call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null)).json).toEqual({
      status: "waitScan",
    });
    const scanned = call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null);
    await sim.control("POST", `login/${uuid}/scan`, { uid: "u_bob" });
    expect((await scanned).json).toEqual({ status: "scanned", uid: "u_bob" });
    const authed = call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null);
    await sim.control("POST", "login/latest/confirm", {});
    const answer = (await authed).json;
    expect(answer).toMatchObject({ status: "authed", uid: "u_bob" });
    const record = await call("POST", `user/login_authcode/${answer.auth_code}`, {}, null);
    expect(record.json).toMatchObject({
      uid: "u_bob",
      short_no: "100002",
      token: "token-bob",
      name: "Bob 鲍勃",
      sex: 1,
    });
    expect(typeof record.json.app_id).toBe("string");
    const again = await call("POST", `user/login_authcode/${answer.auth_code}`, {}, null);
    expect([again.status, again.json.msg]).toEqual([400, "授权码无效或已过期"]);
  });

  it("a poll is held while nothing changes, then answers the same status", async () => {
    const { uuid } = (await call("GET", "user/loginuuid", undefined, null)).json;
    await call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null);
    const t0 = Date.now();
    expect((await call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null)).json.status).toBe(
      "waitScan",
    );
    expect(Date.now() - t0).toBeGreaterThanOrEqual(350);
  });

  it("expiry on demand and after the code's time-to-live", async () => {
    const { uuid } = (await call("GET", "user/loginuuid", undefined, null)).json;
    await call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null);
    const held = call("GET", `user/loginstatus?uuid=${uuid}`, undefined, null);
    await sim.control("POST", `login/${uuid}/expire`);
    expect((await held).json).toEqual({ status: "expired" });
    await sim.control("POST", "settings", { login_code_ttl_ms: 150 });
    const second = (await call("GET", "user/loginuuid", undefined, null)).json.uuid;
    await new Promise((r) => setTimeout(r, 250));
    expect(
      (await call("GET", `user/loginstatus?uuid=${second}`, undefined, null)).json.status,
    ).toBe("expired");
    await expect(
      sim.control("POST", `login/${second}/confirm`, { uid: "u_alice" }),
    ).rejects.toThrow(/409/);
  });

  it("a route but sign-in needs a known token", async () => {
    for (const token of [null, "", "nope"]) {
      const r = await call("POST", "conversation/sync", { msg_count: 1 }, token);
      expect([r.status, r.json.msg]).toEqual([401, "未授权"]);
    }
    expect((await call("GET", "users/u_alice/im")).json.ws_addr).toBe(sim.wsAddr);
  });
});

describe("sync shapes", () => {
  it("conversation/sync: conversations with recents, users and groups, ids exact", async () => {
    const r = await call("POST", "conversation/sync", { msg_count: 1 });
    const { conversations, users, groups } = r.json;
    expect(conversations.map((c: any) => `${c.channel_type}:${c.channel_id}`)).toEqual([
      "2:g_team",
      "1:u_bob",
    ]);
    const team = conversations[0];
    expect(team).toMatchObject({ unread: 2, stick: 0, timestamp: 1765000200, last_msg_seq: 2 });
    expect(team.recents).toHaveLength(1);
    expect(team.recents[0]).toMatchObject({
      message_seq: 2,
      from_uid: "u_bob",
      channel_id: "g_team",
      channel_type: 2,
      header: { red_dot: 1 },
    });
    expect(team.extra).toMatchObject({
      browse_to: 0,
      keep_message_seq: 0,
      keep_offset_y: 0,
      draft: "",
      version: 0,
    });
    expect(users.map((u: any) => u.uid)).toEqual(["u_bob"]);
    expect(groups.map((g: any) => g.group_no)).toEqual(["g_team"]);
    const bob = conversations[1].recents[0];
    expect(bob.message_idstr).toBe("9007199254740995");
    expect(r.text).toContain('"message_id":9007199254740995,');
  });

  it("message/channel/sync pages down from the newest and up from a sequence", async () => {
    for (let i = 0; i < 5; i++)
      await sim.control("POST", "messages", {
        from_uid: "u_bob",
        channel_id: "g_team",
        channel_type: 2,
        text: `m${i}`,
      });
    const seqs = async (body: object) =>
      (
        (
          await call("POST", "message/channel/sync", {
            channel_id: "g_team",
            channel_type: 2,
            ...body,
          })
        ).json.messages as any[]
      ).map((m) => m.message_seq);
    expect(await seqs({ limit: 3 })).toEqual([5, 6, 7]);
    expect(await seqs({ limit: 3, start_message_seq: 4, pull_mode: 0 })).toEqual([2, 3, 4]);
    expect(await seqs({ limit: 2, start_message_seq: 4, pull_mode: 1 })).toEqual([5, 6]);
    expect(await seqs({ limit: 100, start_message_seq: 0, pull_mode: 1 })).toEqual([
      1, 2, 3, 4, 5, 6, 7,
    ]);
    expect(
      await seqs({ limit: 100, start_message_seq: 2, end_message_seq: 4, pull_mode: 1 }),
    ).toEqual([3, 4]);
    const first = (
      await call("POST", "message/channel/sync", {
        channel_id: "g_team",
        channel_type: 2,
        limit: 1,
      })
    ).json;
    expect(first.more).toBe(1);
    expect(first.messages[0].payload).toEqual({ type: 1, content: "m4" });
    const dave = await call(
      "POST",
      "message/channel/sync",
      { channel_id: "g_team", channel_type: 2 },
      "token-dave",
    );
    expect(dave.status).toBe(400);
  });

  it("a person channel is named by the other side for each viewer", async () => {
    const asBob = (
      await call(
        "POST",
        "message/channel/sync",
        { channel_id: "u_alice", channel_type: 1 },
        "token-bob",
      )
    ).json.messages;
    expect(asBob.map((m: any) => [m.from_uid, m.channel_id])).toEqual([
      ["u_alice", "u_alice"],
      ["u_bob", "u_alice"],
    ]);
  });
});

describe("actions and their system commands", () => {
  it("revoke marks the message in its extra and sends messageRevoke to the channel", async () => {
    const bob = await connect("u_bob");
    const sent = (await sim.control("POST", "messages", {
      from_uid: "u_alice",
      channel_id: "u_bob",
      channel_type: 1,
      text: "oops",
    })) as any;
    await bob.until(() => bob.recvs.length === 1);
    const r = await call(
      "POST",
      `message/revoke?channel_id=u_bob&channel_type=1&message_id=${sent.message_idstr}&client_msg_no=${sent.client_msg_no}`,
    );
    expect(r.status).toBe(200);
    await bob.until(() => commandsOf(bob, "messageRevoke").length === 1);
    expect(commandsOf(bob, "messageRevoke")[0]).toMatchObject({
      cmd: "messageRevoke",
      param: { message_id: sent.message_idstr },
    });
    expect(bob.commands.at(-1)!.packet.channelID).toBe("u_alice");
    const extras = (
      await call(
        "POST",
        "message/extra/sync",
        { channel_id: "u_alice", channel_type: 1, extra_version: 0, limit: 100 },
        "token-bob",
      )
    ).json;
    expect(extras).toHaveLength(1);
    expect(extras[0]).toMatchObject({
      message_id_str: sent.message_idstr,
      revoke: 1,
      revoker: "u_alice",
    });
    expect(
      (
        await call(
          "POST",
          `message/revoke?channel_id=u_bob&channel_type=1&message_id=${sent.message_idstr}`,
          undefined,
          "token-carol",
        )
      ).status,
    ).toBe(400);
  });

  it("clearUnread sets the count and tells the user's other links", async () => {
    const alice = await connect("u_alice");
    expect(
      (
        await call("PUT", "coversation/clearUnread", {
          channel_id: "g_team",
          channel_type: 2,
          unread: -3,
        })
      ).status,
    ).toBe(200);
    await alice.until(() => commandsOf(alice, "unreadClear").length === 1);
    expect(commandsOf(alice, "unreadClear")[0]).toEqual({
      type: 99,
      cmd: "unreadClear",
      param: { channel_id: "g_team", channel_type: 2, unread: 0 },
    });
    const team = (await call("POST", "conversation/sync", { msg_count: 1 })).json.conversations[0];
    expect(team.unread).toBe(0);
  });

  it("a friend request reaches the target as friendRequest; confirming makes friends", async () => {
    const dave = await connect("u_dave");
    expect(
      (await call("POST", "friend/apply", { to_uid: "u_dave", remark: "hi", vercode: "vc_u_dave" }))
        .status,
    ).toBe(200);
    await dave.until(() => commandsOf(dave, "friendRequest").length === 1);
    const param = commandsOf(dave, "friendRequest")[0]!.param as Record<string, string>;
    expect(param).toMatchObject({ apply_uid: "u_alice", apply_name: "Alice 爱丽丝", remark: "hi" });
    expect(
      (await call("GET", "/user/reddot/friendApply", undefined, "token-dave")).json.count,
    ).toBe(1);
    expect((await call("POST", "friend/sure", { token: param.token }, "token-dave")).status).toBe(
      200,
    );
    const friends = (
      await call("GET", "friend/sync?version=0&api_version=1", undefined, "token-dave")
    ).json;
    expect(friends.map((f: any) => f.uid)).toEqual(["u_alice"]);
  });

  it("adding members stores a system message and tells the members", async () => {
    const carol = await connect("u_carol");
    expect((await call("POST", "groups/g_team/members", { members: ["u_dave"] })).status).toBe(200);
    await carol.until(
      () => carol.recvs.length === 1 && commandsOf(carol, "memberUpdate").length === 1,
    );
    expect(carol.recvs[0]!.content).toMatchObject({ type: 1002, content: "{0}邀请{1}加入群聊" });
    expect(commandsOf(carol, "memberUpdate")[0]).toMatchObject({ param: { group_no: "g_team" } });
    const members = (await call("GET", "groups/g_team/membersync?version=0&limit=10000")).json;
    expect(members.map((m: any) => [m.uid, m.role])).toContainEqual(["u_dave", 0]);
    expect(
      (await call("DELETE", "groups/g_team/members", { members: ["u_bob"] }, "token-carol")).status,
    ).toBe(400);
  });

  it("uploads: the upload address, the multipart post and the file", async () => {
    const { url } = (await call("GET", "file/upload?path=/2/g_team/abc.png&type=chat")).json;
    const form = new FormData();
    form.append("file", new Blob([Buffer.from("PNGDATA")], { type: "image/png" }), "abc.png");
    const up = await fetch(url, { method: "POST", headers: { token: "token-alice" }, body: form });
    const { path } = (await up.json()) as { path: string };
    expect(path).toBe("file/preview/chat/2/g_team/abc.png");
    const got = await fetch(sim.base + path);
    expect([
      got.status,
      got.headers.get("content-type"),
      Buffer.from(await got.arrayBuffer()).toString(),
    ]).toEqual([200, "image/png", "PNGDATA"]);
    const avatar = await fetch(sim.base + "groups/g_team/avatar?v=1");
    expect(
      Buffer.from(await avatar.arrayBuffer())
        .subarray(1, 4)
        .toString(),
    ).toBe("PNG");
  });
});

describe("presence", () => {
  it("friends hear onlineStatus when a user's first link comes and the last one goes", async () => {
    const alice = await connect("u_alice");
    const bob = await connect("u_bob");
    const bob2 = await connect("u_bob");
    bob2.close();
    bob.close();
    await alice.until(() => commandsOf(alice, "onlineStatus").length === 2);
    expect(
      commandsOf(alice, "onlineStatus").map((c) => (c!.param as { online: number }).online),
    ).toEqual([1, 0]);
    expect(alice.commands[0]!.packet.channelID).toBe("u_bob");
    const bobInfo = (await call("GET", "channels/u_bob/1")).json;
    expect(bobInfo.online).toBe(0);
  });
});

describe("route faults", () => {
  it("fails the next N calls of a route with a status, then answers again", async () => {
    await sim.control("POST", "faults/route_fail", {
      path: "conversation/sync",
      status: 503,
      count: 2,
      msg: "忙",
    });
    for (let i = 0; i < 2; i++)
      expect(await call("POST", "conversation/sync", {})).toMatchObject({
        status: 503,
        json: { msg: "忙" },
      });
    expect((await call("POST", "conversation/sync", {})).status).toBe(200);
    await sim.control("POST", "faults/route_fail", { path: "groups/:no/members", method: "GET" });
    expect((await call("GET", "groups/g_team/members")).status).toBe(500);
  });

  it("a failure for calls without a token leaves calls with one alone", async () => {
    await sim.control("POST", "faults/route_fail", {
      path: "common/appconfig",
      status: 401,
      count: 2,
      without_token: true,
    });
    const statuses = [];
    for (const token of [null, "token-alice", null, null])
      statuses.push((await call("GET", "common/appconfig", undefined, token)).status);
    expect(statuses).toEqual([401, 200, 401, 200]);
  });

  it("holds a route's answer, made when the call came, on its way back", async () => {
    await sim.control("POST", "faults/route_delay", {
      path: "message/channel/sync",
      ms: 1000,
      after: true,
    });
    const seqs = async (r: Response) =>
      (((await r.json()) as any).messages as any[]).map((m) => m.message_seq);
    const sync = () =>
      fetch(sim.base + "message/channel/sync", {
        method: "POST",
        headers: { "content-type": "application/json", token: "token-alice" },
        body: JSON.stringify({ channel_id: "g_team", channel_type: 2 }),
      });
    // the head comes at once: the answer is made, and a message sent now is not in it
    const held = await sync();
    expect(held.status).toBe(200);
    await sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "g_team",
      channel_type: 2,
      text: "加载时的新消息",
    });
    expect(await seqs(held)).toEqual([1, 2]);
    expect(await seqs(await sync())).toEqual([1, 2, 3]);
  });

  it("slows a route", async () => {
    await sim.control("POST", "faults/route_delay", { path: "common/appconfig", ms: 300 });
    const t0 = Date.now();
    expect((await call("GET", "common/appconfig")).json).toEqual({ revoke_second: 120 });
    expect(Date.now() - t0).toBeGreaterThanOrEqual(280);
  });
});
