// Files put on the service and downloaded by name; pinned messages: pin, the sync command to
// the channel, sync answers in both spellings, unpin and clear.

import { describe, expect, it } from "vitest";
import { runningChatsim } from "./running_sim.ts";
import { WebClient } from "./web_client.ts";

const chatsim = runningChatsim();
const { clients } = chatsim;

async function post(path: string, body: unknown, token = "token-alice") {
  const r = await fetch(chatsim.sim.base + path, {
    method: "POST",
    headers: { "content-type": "application/json", token },
    body: JSON.stringify(body),
  });
  return { status: r.status, json: (await r.json()) as any };
}

describe("files", () => {
  it("a file put by the control API downloads with its bytes under the asked name", async () => {
    const put = (await chatsim.sim.control("POST", "files", {
      name: "报告.PDF",
      size: 5000,
    })) as any;
    expect(put.path).toMatch(/^file\/preview\/chat\/files\/[0-9a-f]{64}\.pdf$/);
    const got = await fetch(
      `${chatsim.sim.base}${put.path}?filename=${encodeURIComponent("季度.pdf")}`,
    );
    const bytes = Buffer.from(await got.arrayBuffer());
    expect([got.status, bytes.length, bytes[257]]).toEqual([200, 5000, (257 * 31 + 1) & 0xff]);
    expect(got.headers.get("content-disposition")).toBe(
      `attachment; filename*=UTF-8''${encodeURIComponent("季度.pdf")}`,
    );
  });
});

describe("pinned messages", () => {
  it("a pin reaches the channel as syncPinnedMessage; sync, unpin and clear follow versions", async () => {
    const bob = await WebClient.connect(chatsim.sim.wsAddr, "u_bob", "token-bob");
    clients.push(bob);
    const sent = (await chatsim.sim.control("POST", "messages", {
      from_uid: "u_bob",
      channel_id: "u_alice",
      channel_type: 1,
      text: "pin me",
    })) as any;
    const channel = { channel_id: "u_bob", channel_type: 1 };
    const pin = { ...channel, message_id: sent.message_idstr, message_seq: sent.message_seq };
    expect((await post("message/pinned", pin)).status).toBe(200);
    await bob.until(() => bob.commands.some((c) => c.content?.cmd === "syncPinnedMessage"));

    const first = (await post("message/pinned/sync", { ...channel, version: 0 })).json;
    expect(first.version).toBe(1);
    expect(first.pinned_messages).toEqual([
      expect.objectContaining({ message_idstr: sent.message_idstr, is_deleted: 0, version: 1 }),
    ]);
    expect(first.messages[0].payload).toEqual({ type: 1, content: "pin me" });
    // bob sees the same pin in his own channel with alice
    const bobs = (
      await post(
        "message/pinned/sync",
        { channel_id: "u_alice", channel_type: 1, version: 0 },
        "token-bob",
      )
    ).json;
    expect(bobs.pinned_messages).toHaveLength(1);

    await post("message/pinned", pin);
    await chatsim.sim.control("POST", "pinned/spelling", { spelling: "camel" });
    const unpinned = (await post("message/pinned/sync", { ...channel, version: 1 })).json;
    expect(unpinned.version).toBe(2);
    expect(unpinned.pinnedMessages).toEqual([
      expect.objectContaining({ messageIdstr: sent.message_idstr, isDeleted: true, version: 2 }),
    ]);
    expect(unpinned.pinned_messages).toBeUndefined();

    await post("message/pinned", pin);
    expect((await post("message/pinned/clear", channel)).status).toBe(200);
    const cleared = (await post("message/pinned/sync", { ...channel, version: 3 })).json;
    expect([cleared.version, cleared.pinnedMessages.map((p: any) => p.isDeleted)]).toEqual([
      4,
      [true],
    ]);
  });
});
