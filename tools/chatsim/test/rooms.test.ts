// The live rooms of a running simulator: the /live/ envelope and calls, entering with a ban,
// member commands, and a scripted round with bets answered in the room's channel.

import { describe, expect, it } from "vitest";
import { winnersOf } from "../src/rooms/live_game.ts";
import { runningChatsim } from "./running_sim.ts";
import { WebClient } from "./web_client.ts";

const chatsim = runningChatsim();
const { clients } = chatsim;

const tokens: Record<string, string> = { u_alice: "token-alice", u_bob: "token-bob" };

async function live(uid: string, method: string, path: string) {
  const r = await fetch(`${chatsim.sim.base}live/${path}`, {
    method,
    headers: { token: tokens[uid] ?? "" },
  });
  return { status: r.status, json: (await r.json()) as any };
}

async function data(uid: string, method: string, path: string) {
  const answer = await live(uid, method, path);
  expect(answer.json.code, JSON.stringify(answer.json)).toBe(0);
  return answer.json.data;
}

async function connect(uid: string): Promise<WebClient> {
  const client = await WebClient.connect(chatsim.sim.wsAddr, uid, tokens[uid] ?? "");
  clients.push(client);
  return client;
}

const games = (c: WebClient) =>
  c.recvs.filter((r) => r.content?.type === 101).map((r) => r.content as any);

describe("the /live/ API", () => {
  it("lists categories and rooms with filters and pages", async () => {
    const categories = await data("u_alice", "GET", "room-categories");
    expect(categories.map((c: any) => c.name)).toEqual(["百家乐", "贵宾厅"]);
    const all = await data("u_alice", "GET", "rooms?page=1&page_size=100");
    expect(all.total).toBe(3);
    const vip = await data("u_alice", "GET", "rooms?category_id=cat-vip");
    expect(vip.list.map((r: any) => r.id)).toEqual(["room-3"]);
    const second = await data("u_alice", "GET", "rooms?page=2&page_size=2");
    expect(second.list.map((r: any) => r.id)).toEqual(["room-3"]);
    expect(await live("u_alice", "GET", "rooms/nope/members")).toMatchObject({
      status: 404,
      json: { code: 404 },
    });
  });

  it("enters and leaves, lists members with the host, and gives a token", async () => {
    expect(await data("u_alice", "POST", "rooms/room-1/enter")).toEqual({});
    const members = await data("u_bob", "GET", "rooms/room-1/members");
    expect(members.map((m: any) => [m.user_id, m.user_name, m.role])).toEqual([
      ["host-room-1", "主持人", 0],
      ["u_alice", "Alice 爱丽丝", 2],
    ]);
    const token = await data(
      "u_alice",
      "GET",
      "rooms/room-1/token?user_id=u_alice&user_name=A&is_host=false",
    );
    expect(token).toMatchObject({
      token: expect.stringContaining("viewer"),
      livekit_url: expect.any(String),
    });
    await data("u_alice", "POST", "rooms/room-1/leave");
    expect((await data("u_bob", "GET", "rooms/room-1/members")).length).toBe(1);
  });

  it("a banned user is answered 403; a muted one learns the end on entering", async () => {
    const alice = await connect("u_alice");
    await data("u_alice", "POST", "rooms/room-1/enter");
    await chatsim.sim.control("POST", "rooms/room-1/command", {
      cmd: "memberBanned",
      user_id: "u_alice",
      reason: "刷屏",
    });
    await alice.until(() => alice.commands.length >= 2);
    expect(alice.commands.map((c) => c.content?.cmd)).toEqual(["memberEntered", "memberBanned"]);
    expect(alice.commands[1]?.packet.channelID).toBe("room-1");
    expect(alice.commands[1]?.content?.param).toEqual({ user_id: "u_alice", reason: "刷屏" });
    expect(await live("u_alice", "POST", "rooms/room-1/enter")).toMatchObject({
      status: 403,
      json: { code: 403, message: "你已被该房间拉黑，无法进入" },
    });
    await chatsim.sim.control("POST", "rooms/room-2/command", {
      cmd: "memberMuted",
      user_id: "u_bob",
      expires_at: "2999-01-01T00:00:00Z",
    });
    expect(await data("u_bob", "POST", "rooms/room-2/enter")).toEqual({
      muted_until: "2999-01-01T00:00:00Z",
    });
  });
});

describe("a round", () => {
  it("runs opening to finished, answers bets replying to the text, and settles", async () => {
    await chatsim.sim.control("POST", "rooms/settings", {
      bettingSeconds: 3,
      stoppingSeconds: 1,
      secondMs: 150,
      drawingMs: 50,
    });
    const alice = await connect("u_alice");
    const bob = await connect("u_bob");
    await data("u_alice", "POST", "rooms/room-1/enter");
    await data("u_bob", "POST", "rooms/room-1/enter");
    // banker 8 over player 3: the banker and the banker pair win
    await chatsim.sim.control("POST", "rooms/room-1/round", { hands: ["H2#SA", "D4#C4"] });
    await alice.until(() => games(alice).some((g) => g.action === "issue.countdown"));
    alice.send({ type: 1, content: "庄 100" }, "room-1", 9);
    alice.send({ type: 1, content: "庄对200" }, "room-1", 9);
    alice.send({ type: 1, content: "庄 300" }, "room-1", 9);
    alice.send({ type: 1, content: "取消" }, "room-1", 9);
    alice.send({ type: 1, content: "庄 5" }, "room-1", 9);
    await alice.until(() => games(alice).some((g) => g.action === "issue.finished"), 10_000);
    await alice.until(() => games(alice).filter((g) => g.action === "order.settled").length >= 2);

    const actions = games(alice)
      .map((g) => g.action)
      .filter((a) => a !== "issue.countdown");
    expect(actions).toEqual([
      "issue.opening",
      "order.placed",
      "order.placed",
      "order.placed",
      "order.canceled",
      "order.rejected",
      "issue.stopping",
      "issue.checkout",
      "issue.drawing",
      "issue.finished",
      "order.settled",
      "order.settled",
    ]);
    const placed = games(alice).find((g) => g.action === "order.placed");
    expect(placed.data).toMatchObject({ betting_number: ["B"], betting_amount: 100 });
    expect(placed.reply).toMatchObject({ from_uid: "u_alice", payload: { content: "庄 100" } });
    expect(String(placed.reply.message_id)).not.toBe("");
    const phases = games(alice)
      .filter((g) => g.action === "issue.countdown")
      .map((g) => g.data.phase);
    expect(phases).toEqual(["betting", "betting", "betting", "stopping"]);
    const finished = games(alice).find((g) => g.action === "issue.finished").data;
    expect(finished.draw_numbers).toEqual(["H2#SA", "D4#C4"]);
    expect(finished.settlements.map((s: any) => [s.betting_number[0], s.winning_status])).toEqual([
      ["B", 2],
      ["BP", 2],
    ]);
    // bob sees alice's texts and the round, the countdown unstored
    expect(bob.recvs.some((r) => r.content?.content === "庄 100")).toBe(true);

    const orders = await data("u_alice", "GET", "orders?room_id=room-1&page=1&page_size=10");
    expect(orders.total).toBe(3);
    expect(
      orders.list.map((o: any) => [o.betting_number[0], o.status, o.winning_status, o.profit]),
    ).toEqual([
      ["B", 2, 0, 0],
      ["BP", 1, 2, 2200],
      ["B", 1, 2, 95],
    ]);
    const issues = await data("u_bob", "GET", "issues/baccarat/room-1");
    expect(issues.map((i: any) => i.draw_numbers)).toEqual([["H2#SA", "D4#C4"]]);
    const points = await data("u_alice", "GET", "channels/room-1/points");
    expect(points[0].available_points).toBe(30);
  });

  it("streams other users' texts and the bets' answers at the asked rate", async () => {
    const alice = await connect("u_alice");
    await data("u_alice", "POST", "rooms/room-1/enter");
    const started = Date.now();
    expect(
      await chatsim.sim.control("POST", "rooms/room-1/stream", { rate: 40, seconds: 1 }),
    ).toEqual({
      rate: 40,
      texts: 30,
    });
    const inRoom = () => alice.recvs.filter((r) => r.packet.channelID === "room-1");
    await alice.until(() => inRoom().length >= 40);
    expect(Date.now() - started).toBeGreaterThan(500);
    const texts = inRoom().filter((r) => r.content?.type === 1);
    expect(texts).toHaveLength(30);
    expect(texts.every((r) => r.packet.fromUID !== "u_alice")).toBe(true);
    // no round runs: every bet is answered with a refusal that replies to it
    expect(games(alice).map((g) => g.action)).toEqual(Array(10).fill("order.rejected"));
  });

  it("says members' texts in a room, kept for the room's history and answered as bets", async () => {
    const alice = await connect("u_alice");
    await data("u_alice", "POST", "rooms/room-2/enter");
    await chatsim.sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "大家好" });
    expect(
      await chatsim.sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "看", count: 3 }),
    ).toEqual({ count: 3 });
    await chatsim.sim.control("POST", "rooms/room-2/say", { uid: "u_bob", text: "庄 100" });
    const inRoom = () => alice.recvs.filter((r) => r.packet.channelID === "room-2");
    await alice.until(() => inRoom().length >= 6);
    expect(inRoom().map((r) => r.content?.content ?? r.content?.action)).toEqual([
      "大家好",
      "看 1",
      "看 2",
      "看 3",
      "庄 100",
      "order.rejected",
    ]);
    await expect(
      chatsim.sim.control("POST", "rooms/room-2/say", { uid: "nobody", text: "x" }),
    ).rejects.toThrow(/unknown uid nobody/);
    await data("u_alice", "POST", "rooms/room-2/leave");
  });

  it.each([
    ["H9#SK", "D8#CK", ["P"]],
    ["H3#S3", "D4#C4#HK", ["B", "PP", "BP"]],
    ["H5#SK", "D5#CK", ["T"]],
    ["H2#S2#DK", "D3#C3#HA", ["B", "PP", "BP", "LQ"]],
    ["H3#S2#D3", "D5#C2", ["P", "XB"]],
  ])("winners of %s / %s", (player, banker, winners) => {
    expect([...winnersOf(player, banker)].sort()).toEqual([...winners].sort());
  });
});
