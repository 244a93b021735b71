// The IM link of a running simulator, through real WebSocket clients that speak with the front
// end's own codec: delivery, acknowledgements, bad input and every fault switch.

import { describe, expect, it } from "vitest";
import { runningChatsim } from "./running_sim.ts";
import { WebClient } from "./web_client.ts";
import { ConnectPacket, RecvPacket } from "../../../web/src/im/proto/packets";
import { PacketType } from "../../../web/src/im/proto/packet_type";
import { encodePacket } from "../src/wire/codec.ts";
import { nestedPayloadText } from "../src/im/nested.ts";
import { NO_FLAGS, PacketType as SimPacketType } from "../src/wire/packets.ts";

const chatsim = runningChatsim();
const { clients } = chatsim;

async function connect(uid: string, token = `token-${uid.slice(2)}`): Promise<WebClient> {
  const c = await WebClient.connect(chatsim.sim.wsAddr, uid, token);
  clients.push(c);
  return c;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function received(uid?: string) {
  return (await chatsim.sim.control("GET", `received${uid ? `?uid=${uid}` : ""}`)).sends as Record<
    string,
    unknown
  >[];
}

describe("delivery", () => {
  it("SEND -> SENDACK -> RECV to the peer and the sender's other link -> RECVACK", async () => {
    const alice = await connect("u_alice");
    const alice2 = await connect("u_alice");
    const bob = await connect("u_bob");
    const carol = await connect("u_carol");
    const send = alice.send({ type: 1, content: "你好 Bob" }, "u_bob", 1);
    await alice.until(() => alice.acks.length === 1);
    const ack = alice.acks[0]!;
    expect([ack.clientSeq, ack.reasonCode, ack.messageSeq]).toEqual([send.clientSeq, 1, 3]);
    expect(BigInt(ack.messageID.toFixed())).toBeGreaterThan(2n ** 53n);
    await bob.until(() => bob.recvs.length === 1);
    await alice2.until(() => alice2.recvs.length === 1);
    const atBob = bob.recvs[0]!;
    expect(atBob.content).toEqual({ type: 1, content: "你好 Bob" });
    expect([
      atBob.packet.fromUID,
      atBob.packet.channelID,
      atBob.packet.channelType,
      atBob.packet.messageSeq,
    ]).toEqual(["u_alice", "u_alice", 1, 3]);
    expect(atBob.packet.messageID).toBe(ack.messageID.toFixed());
    expect(atBob.packet.reddot).toBe(true);
    expect(alice2.recvs[0]!.packet.channelID).toBe("u_bob");
    expect(alice.recvs).toHaveLength(0);
    await sleep(100);
    expect(carol.recvs).toHaveLength(0);
    const acks = (await chatsim.sim.control("GET", "recvacks")).recvacks as {
      uid: string;
      message_id: string;
      flags: { reddot: boolean };
    }[];
    const ofMessage = acks.filter((a) => a.message_id === ack.messageID.toFixed());
    expect(ofMessage.map((a) => a.uid).sort()).toEqual(["u_alice", "u_bob"]);
    expect(ofMessage.every((a) => a.flags.reddot)).toBe(true);
    const sends = await received("u_alice");
    expect(sends[0]).toMatchObject({
      client_msg_no: send.clientMsgNo,
      plaintext: '{"type":1,"content":"你好 Bob"}',
      reason_code: 1,
      channel_id: "u_bob",
    });
  });

  it("a group message reaches every member but the sender's link; members only may send", async () => {
    const alice = await connect("u_alice");
    const carol = await connect("u_carol");
    const dave = await connect("u_dave");
    alice.send({ type: 1, content: "开会" }, "g_team", 2);
    await carol.until(() => carol.recvs.length === 1);
    expect(carol.recvs[0]!.packet.channelID).toBe("g_team");
    dave.send({ type: 1, content: "我不在群里" }, "g_team", 2);
    await dave.until(() => dave.acks.length === 1);
    expect(dave.acks[0]!.reasonCode).toBe(3);
  });

  it("a resent clientMsgNo is answered with the first id and stored once", async () => {
    const alice = await connect("u_alice");
    const bob = await connect("u_bob");
    alice.send({ type: 1, content: "once" }, "u_bob", 1, "dup-no-1");
    alice.send({ type: 1, content: "once" }, "u_bob", 1, "dup-no-1");
    await alice.until(() => alice.acks.length === 2);
    expect(alice.acks[0]!.messageID.toFixed()).toBe(alice.acks[1]!.messageID.toFixed());
    expect(alice.acks[0]!.messageSeq).toBe(alice.acks[1]!.messageSeq);
    await bob.until(() => bob.recvs.length === 1);
    await sleep(100); // time for a second delivery that must not come
    expect(bob.recvs).toHaveLength(1);
    const stored = (await chatsim.sim.control("GET", "channels/1/u_bob/messages?peer=u_alice"))
      .messages as unknown[];
    expect(stored).toHaveLength(3);
  });

  it("SUB is answered with SUBACK and PING with PONG", async () => {
    const alice = await connect("u_alice");
    alice.sub("live1", 9);
    alice.ping();
    await alice.until(() => alice.subacks().length === 1 && alice.count(PacketType.PONG) === 1);
    expect(alice.subacks()[0]).toMatchObject({
      channelID: "live1",
      channelType: 9,
      action: 0,
      reasonCode: 1,
    });
  });
});

describe("sign-in on the link and server versions", () => {
  it.each([
    ["u_alice", "wrong"],
    ["u_nobody", "token-alice"],
    ["u_alice", ""],
  ])("CONNECT as %s with token %j is refused with reason code 2", async (uid, token) => {
    const c = await connect(uid, token);
    expect(c.connack!.reasonCode).toBe(2);
  });

  it.each([
    ["none", false, 0],
    [3, true, 3],
    [4, true, 4],
  ])("server version %s", async (version, has, expected) => {
    await chatsim.sim.control("POST", "settings", { server_version: version, node_id: "77" });
    const alice = await connect("u_alice");
    const bob = await connect("u_bob");
    expect(alice.connack!.hasServerVersion).toBe(has);
    expect(alice.proto.serverVersion).toBe(expected);
    expect(alice.connack!.nodeId.toFixed()).toBe(expected >= 4 ? "77" : "0");
    alice.send({ type: 1, content: `v${version}` }, "u_bob", 1);
    await bob.until(() => bob.recvs.length === 1);
    expect(bob.recvs[0]!.content).toEqual({ type: 1, content: `v${version}` });
    expect((await received("u_alice"))[0]!.reason_code).toBe(1);
  });

  it("kick sends DISCONNECT and closes", async () => {
    const alice = await connect("u_alice");
    await chatsim.sim.control("POST", "kick", { uid: "u_alice", reason_code: 0, reason: "bye" });
    await alice.until(() => alice.closed);
    expect([alice.disconnect?.reasonCode, alice.disconnect?.reason]).toEqual([0, "bye"]);
  });
});

describe("bad input never stops the simulator", () => {
  it("a SEND with a wrong msgKey gets SENDACK 8 and is not stored", async () => {
    const alice = await connect("u_alice");
    const bob = await connect("u_bob");
    alice.send({ type: 1, content: "x" }, "u_bob", 1);
    await alice.until(() => alice.acks.length === 1);
    const sent = (await received("u_alice"))[0]!;
    const sealed = alice.security.encryption('{"type":1,"content":"x"}');
    if (!sealed.ok) throw new Error(sealed.error);
    const tampered = encodePacket(
      {
        type: SimPacketType.SEND,
        flags: NO_FLAGS,
        setting: 0,
        clientSeq: 9,
        clientMsgNo: "tampered",
        channelId: "u_bob",
        channelType: 1,
        expire: 0,
        msgKey: "0".repeat(32),
        topic: "",
        payload: Buffer.from(sealed.value),
      },
      4,
    );
    expect(sent.reason_code).toBe(1);
    await bob.until(() => bob.recvs.length === 1);
    alice.writeRaw(tampered);
    await alice.until(() => alice.acks.length === 2);
    expect(alice.acks[1]!.reasonCode).toBe(8);
    await sleep(100);
    expect(bob.recvs).toHaveLength(1);
    expect((await received("u_alice"))[1]).toMatchObject({
      reason_code: 8,
      plaintext: null,
      client_msg_no: "tampered",
    });
  });

  it.each([
    ["a remaining length over 4 bytes", "30ffffffff01"],
    ["a packet type without meaning", "0000"],
    ["fields past the end", "6003000000"],
    ["a packet before CONNECT", null],
  ])("%s: DISCONNECT, logged, and the next client is served", async (_name, hex) => {
    const c = await WebClient.open(chatsim.sim.wsAddr);
    clients.push(c);
    c.writeRaw(
      hex === null ? encodePacket({ type: SimPacketType.PING }, 0) : Buffer.from(hex, "hex"),
    );
    await c.until(() => c.closed);
    expect(c.disconnect?.reasonCode).toBe(15);
    expect(chatsim.sim.stderr()).toContain("bad input on the IM link");
    const ok = await connect("u_alice");
    expect(ok.connack!.reasonCode).toBe(1);
  });

  it("a second CONNECT on one link is refused", async () => {
    const alice = await connect("u_alice");
    alice.write(
      Object.assign(new ConnectPacket(), { version: 5, uid: "u_bob", token: "token-bob" }),
    );
    await alice.until(() => alice.closed);
    expect(alice.disconnect).toBeDefined();
  });
});

describe("faults", () => {
  it("ignore_pings only for the named user, until switched off", async () => {
    const alice = await connect("u_alice");
    const bob = await connect("u_bob");
    await chatsim.sim.control("POST", "faults/ignore_pings", { uid: "u_alice" });
    alice.ping();
    bob.ping();
    await bob.until(() => bob.count(PacketType.PONG) === 1);
    await sleep(100);
    expect(alice.count(PacketType.PONG)).toBe(0);
    await chatsim.sim.control("POST", "faults/ignore_pings", { off: true });
    alice.ping();
    await alice.until(() => alice.count(PacketType.PONG) === 1);
  });

  it("wrong_msg_key makes the client drop the next RECV only", async () => {
    const bob = await connect("u_bob");
    await chatsim.sim.control("POST", "faults/wrong_msg_key", { uid: "u_bob", count: 1 });
    for (const text of ["one", "two"])
      await chatsim.sim.control("POST", "messages", {
        from_uid: "u_alice",
        channel_id: "u_bob",
        channel_type: 1,
        text,
      });
    await bob.until(() => bob.recvs.length === 2);
    expect(bob.recvs[0]!.content).toBeUndefined();
    expect(bob.recvs[0]!.error).toMatch(/^非法的消息，期望msgKey:/);
    expect(bob.recvs[1]!.content).toEqual({ type: 1, content: "two" });
  });

  it("split_frames sends every byte alone and the client still reads the packet", async () => {
    const bob = await connect("u_bob");
    await chatsim.sim.control("POST", "faults/split_frames", { uid: "u_bob" });
    await chatsim.sim.control("POST", "messages", {
      from_uid: "u_alice",
      channel_id: "u_bob",
      channel_type: 1,
      text: "碎片",
    });
    await bob.until(() => bob.recvs.length === 1);
    expect(bob.recvs[0]!.content).toEqual({ type: 1, content: "碎片" });
    expect(bob.frames.slice(-10).every((n) => n === 1)).toBe(true);
  });

  it("coalesce puts several packets into one WebSocket message", async () => {
    const bob = await connect("u_bob");
    // a long hold: the three packets go out together however slowly the control calls come
    await chatsim.sim.control("POST", "faults/coalesce", { uid: "u_bob", count: 3, ms: 10_000 });
    const before = bob.frames.length;
    for (const text of ["a", "b", "c"])
      await chatsim.sim.control("POST", "messages", {
        from_uid: "u_alice",
        channel_id: "u_bob",
        channel_type: 1,
        text,
      });
    await bob.until(() => bob.recvs.length === 3);
    expect(bob.frames.length - before).toBe(1);
  });

  it("refuse_connack refuses the next CONNACK with the code, then accepts", async () => {
    await chatsim.sim.control("POST", "faults/refuse_connack", { code: 22 });
    expect((await connect("u_alice")).connack!.reasonCode).toBe(22);
    expect((await connect("u_alice")).connack!.reasonCode).toBe(1);
  });

  it("delay_sendack holds the SENDACK back; sendack_reason refuses the next SEND", async () => {
    const alice = await connect("u_alice");
    await chatsim.sim.control("POST", "faults/delay_sendack", { ms: 300 });
    const t0 = Date.now();
    alice.send({ type: 1, content: "slow" }, "u_bob", 1);
    await alice.until(() => alice.acks.length === 1);
    expect(Date.now() - t0).toBeGreaterThanOrEqual(280);
    await chatsim.sim.control("DELETE", "faults");
    await chatsim.sim.control("POST", "faults/sendack_reason", { code: 4 });
    alice.send({ type: 1, content: "refused" }, "u_bob", 1);
    alice.send({ type: 1, content: "fine" }, "u_bob", 1);
    await alice.until(() => alice.acks.length === 3);
    expect(alice.acks.slice(1).map((a) => a.reasonCode)).toEqual([4, 1]);
  });

  it("silent_connect leaves the next CONNECT unanswered; the link after it is answered", async () => {
    await chatsim.sim.control("POST", "faults/silent_connect", { uid: "u_alice" });
    const silent = await WebClient.open(chatsim.sim.wsAddr);
    clients.push(silent);
    silent.sendConnect("u_alice", "token-alice").catch(() => {});
    await sleep(300);
    expect(silent.packets).toEqual([]);
    expect(silent.closed).toBe(false);
    expect((await connect("u_alice")).connack!.reasonCode).toBe(1);
  });

  it("nested contents with a record id carry it at every level as a number", () => {
    const id = "1234567890123456789";
    expect(nestedPayloadText(2, "merge", "deep", id)).toBe(
      `{"type":11,"msgs":[{"message_id":${id},"payload":{"type":11,"msgs":[{"message_id":${id},"payload":{"type":1,"content":"deep"}}]}}]}`,
    );
    expect(nestedPayloadText(1, "reply", "deep", id)).toBe(
      `{"type":1,"reply":{"message_id":${id},"payload":{"type":1,"content":"deep"}}}`,
    );
  });

  it("deliver: a nested content and texts in one WebSocket message; stored ones again, in any order", async () => {
    const bob = await connect("u_bob");
    const channel = { from_uid: "u_alice", channel_id: "u_bob", channel_type: 1 };
    const before = bob.frames.length;
    const first = await chatsim.sim.control("POST", "deliver", {
      ...channel,
      items: [{ nested: 3000 }, { text: "after" }, { nested: 2, kind: "merge", text: "deep" }],
    });
    await expect(
      chatsim.sim.control("POST", "deliver", {
        ...channel,
        items: [{ nested: 2, record_id: "12x" }],
      }),
    ).rejects.toThrow(/record_id/);
    await bob.until(() => bob.recvs.length === 3);
    expect(bob.frames.length - before).toBe(1);
    let levels = 0;
    for (let c = bob.recvs[0]!.content; c?.reply; levels++) {
      c = (c.reply as { payload: Record<string, unknown> }).payload;
      if (!c.reply) expect(c).toEqual({ type: 1, content: "innermost" });
    }
    expect(levels).toBe(3000);
    const [text, merge] = bob.recvs.slice(1).map((r) => JSON.stringify(r.content));
    expect(text).toBe('{"type":1,"content":"after"}');
    expect(merge).toBe(
      '{"type":11,"msgs":[{"payload":{"type":11,"msgs":[{"payload":{"type":1,"content":"deep"}}]}}]}',
    );
    const ids = (first.messages as { message_id: string; stored: boolean }[]).map((m) => m.stored);
    expect(ids).toEqual([false, true, false]);
    // only the text is kept
    const stored = await chatsim.sim.control("GET", "channels/1/u_bob/messages?peer=u_alice");
    expect((stored.messages as unknown[]).length).toBe(3);

    const newer = await chatsim.sim.control("POST", "messages", { ...channel, text: "newer" });
    const older = (first.messages as { message_id: string }[])[1]!.message_id;
    await chatsim.sim.control("POST", "deliver", {
      ...channel,
      items: [{ message_id: newer.message_idstr }, { message_id: older }],
    });
    await bob.until(() => bob.recvs.length === 6);
    expect(bob.recvs.slice(3).map((r) => r.content?.content)).toEqual(["newer", "newer", "after"]);
    expect(bob.recvs[5]!.packet.messageID).toBe(older);
    await expect(
      chatsim.sim.control("POST", "deliver", { ...channel, items: [{ message_id: "12" }] }),
    ).rejects.toThrow(/no message 12/);
  });

  it("deliver: a stored message and a command about it in one WebSocket message", async () => {
    const bob = await connect("u_bob");
    const channel = { from_uid: "u_alice", channel_id: "u_bob", channel_type: 1 };
    const stored = await chatsim.sim.control("POST", "messages", { ...channel, text: "撤回我" });
    await bob.until(() => bob.recvs.length === 1);
    const before = bob.frames.length;
    const param = { message_id: stored.message_idstr };
    const answer = await chatsim.sim.control("POST", "deliver", {
      ...channel,
      items: [{ message_id: stored.message_idstr }, { cmd: "messageRevoke", param }],
    });
    await bob.until(() => bob.commands.length === 1 && bob.recvs.length === 2);
    expect(bob.frames.length - before).toBe(1);
    const command = bob.commands[0]!;
    expect(command.content).toEqual({ type: 99, cmd: "messageRevoke", param });
    expect([command.packet.fromUID, command.packet.channelID, command.packet.noPersist]).toEqual([
      "u_alice",
      "u_alice",
      true,
    ]);
    expect((answer.messages as { stored: boolean }[]).map((m) => m.stored)).toEqual([true, false]);
    await expect(
      chatsim.sim.control("POST", "deliver", { ...channel, items: [{ cmd: "" }] }),
    ).rejects.toThrow(/cmd/);
  });

  it("a payload's keys are relayed as the peer put them; forged_revoker adds the revoke pair", async () => {
    const bob = await connect("u_bob");
    const record = await chatsim.sim.control("POST", "messages", {
      from_uid: "u_alice",
      channel_id: "u_bob",
      channel_type: 1,
      text: "我的消息",
      forged_revoker: "u_carol",
    });
    const forged = { type: 1, content: "我的消息", _revoke: true, _revoker: "u_carol" };
    expect(record.payload).toEqual(forged);
    expect(record.revoke).toBe(0);
    await bob.until(() => bob.recvs.length === 1);
    expect(bob.recvs[0]!.content).toEqual(forged);
  });

  it("links/close drops the link without DISCONNECT", async () => {
    const alice = await connect("u_alice");
    expect((await chatsim.sim.control("POST", "links/close", { uid: "u_alice" })).closed).toBe(1);
    await alice.until(() => alice.closed);
    expect(alice.disconnect).toBeUndefined();
  });

  it("injected command messages reach only the named users", async () => {
    const alice = await connect("u_alice");
    await chatsim.sim.control("POST", "commands", {
      uid: "u_alice",
      cmd: "syncReminders",
      param: {},
      channel_id: "u_alice",
      channel_type: 1,
    });
    await alice.until(() => alice.commands.length === 1);
    expect(alice.commands[0]!.content).toEqual({ type: 99, cmd: "syncReminders", param: {} });
    expect(alice.commands[0]!.packet).toBeInstanceOf(RecvPacket);
  });
});
