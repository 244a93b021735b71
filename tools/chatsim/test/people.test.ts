// REST of people and groups as the contacts and group-management screens use it: contacts by
// version, the add-friend search, the profile, and a group's owner tools with the commands the
// members hear.

import { describe, expect, it } from "vitest";
import { runningChatsim } from "./running_sim.ts";
import { WebClient } from "./web_client.ts";

const chatsim = runningChatsim();
const { clients } = chatsim;

async function call(method: string, path: string, body?: unknown, token = "token-alice") {
  const r = await fetch(chatsim.sim.base + path, {
    method,
    headers: { "content-type": "application/json", token },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: r.status, json: JSON.parse(await r.text()) as any };
}

async function connect(uid: string): Promise<WebClient> {
  const c = await WebClient.connect(chatsim.sim.wsAddr, uid, `token-${uid.slice(2)}`);
  clients.push(c);
  return c;
}

const roles = async (group: string) =>
  Object.fromEntries(
    (await call("GET", `groups/${group}/members?page=1&limit=100`)).json.map((m: any) => [
      m.uid,
      [m.role, m.status],
    ]),
  );

describe("contacts", () => {
  it("friend/sync by version answers only what changed after it", async () => {
    const all = (await call("GET", "friend/sync?version=&api_version=1")).json;
    expect(all.map((f: any) => f.uid)).toEqual(["u_bob", "u_carol"]);
    const last = all[all.length - 1].version;
    expect((await call("GET", `friend/sync?version=${last}&api_version=1`)).json).toEqual([]);
    await call("PUT", "friend/remark", { uid: "u_bob", remark: "老鲍" });
    await call("POST", "user/blacklist/u_carol");
    const changed = (await call("GET", `friend/sync?version=${last}&api_version=1`)).json;
    expect(changed.map((f: any) => [f.uid, f.remark, f.status, f.follow])).toEqual([
      ["u_bob", "老鲍", 1, 1],
      ["u_carol", "卡罗同学", 2, 1],
    ]);
    expect(changed[1].version).toBeGreaterThan(changed[0].version);
  });

  it.each([
    ["100004", "u_dave"],
    ["u_dave", "u_dave"],
    ["999999", undefined],
    ["", undefined],
  ])("user/search %j finds %s", async (keyword, uid) => {
    const found = (await call("GET", `user/search?keyword=${keyword}`)).json;
    expect(found.uid).toBe(uid);
    if (uid) expect(found.vercode).toBe(`vc_${uid}`);
  });

  it("the own profile: a blank name is refused and kept, sex is stored as sent", async () => {
    const refused = await call("PUT", "user/current", { name: "   " });
    expect([refused.status, refused.json.msg]).toEqual([400, "名字不能为空"]);
    expect((await call("PUT", "user/current", { sex: "1" })).status).toBe(200);
    const me = (await call("GET", "users/u_alice")).json;
    expect([me.name, me.sex]).toEqual(["Alice 爱丽丝", 1]);
  });
});

describe("group owner tools", () => {
  it("managers, blacklist, transfer and disband, each heard by the members", async () => {
    const carol = await connect("u_carol");
    const updates = () => carol.commands.filter((r) => r.content?.cmd === "memberUpdate").length;

    expect((await call("DELETE", "groups/g_team/managers", ["u_bob"])).status).toBe(200);
    expect((await call("POST", "groups/g_team/managers", ["u_carol"])).status).toBe(200);
    await carol.until(() => updates() === 2);
    expect(await roles("g_team")).toMatchObject({ u_bob: [0, 1], u_carol: [2, 1] });
    const byManager = await call("POST", "groups/g_team/managers", ["u_bob"], "token-carol");
    expect([byManager.status, byManager.json.msg]).toEqual([400, "只有群主才能操作"]);

    await call("POST", "groups/g_team/blacklist/add", { uids: ["u_bob", "u_alice"] });
    expect(await roles("g_team")).toMatchObject({ u_alice: [1, 1], u_bob: [0, 2] });
    await call("POST", "groups/g_team/blacklist/remove", { uids: ["u_bob"] });
    expect((await roles("g_team")).u_bob).toEqual([0, 1]);

    expect((await call("POST", "groups/g_team/transfer/u_carol")).status).toBe(200);
    expect(await roles("g_team")).toMatchObject({ u_alice: [0, 1], u_carol: [1, 1] });
    expect((await call("DELETE", "groups/g_team/disband")).status).toBe(400);
    expect((await call("DELETE", "groups/g_team/disband", undefined, "token-carol")).status).toBe(
      200,
    );
    expect((await call("GET", "groups/g_team/qrcode")).json.msg).toBe("群不存在");
  });

  it("group-wide switches show in the channel record; the QR code's expiry is a date", async () => {
    await call("PUT", "groups/g_team/setting", { forbidden_add_friend: 1, invite: 1 });
    const channel = (await call("GET", "channels/g_team/2")).json;
    expect([channel.invite, channel.extra.forbidden_add_friend]).toEqual([1, 1]);
    const code = (await call("GET", "groups/g_team/qrcode")).json;
    expect(code.expire).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });

  it("creating a group from chosen contacts makes the creator its owner", async () => {
    const bob = await connect("u_bob");
    const created = (await call("POST", "group/create", { members: ["u_bob"] })).json;
    expect(typeof created.group_no).toBe("string");
    await bob.until(() => bob.recvs.some((r) => r.content?.type === 1001));
    expect(await roles(created.group_no)).toEqual({ u_alice: [1, 1], u_bob: [0, 1] });
    const none = await call("POST", "group/create", { members: [] });
    expect([none.status, none.json.msg]).toEqual([400, "请选择群成员"]);
  });
});
