import { describe, expect, it } from "vitest";
import { Channel } from "../../im/model/channel";
import { pushDesktopNotification } from "./announce";
import { AVATAR_PALETTE, avatarColorFor, avatarTextOf } from "./payload";
import { cacheInfo, incoming, settled, testEnv } from "./test_env";

describe("avatarColorFor", () => {
  it.each([
    ["abc", "#10B981"],
    ["", "#F97316"],
    ["a", AVATAR_PALETTE[97 % 8]],
    // Code units, not code points, and the hash wraps at 2^32.
    ["😀", AVATAR_PALETTE[(((0xd83d * 31) >>> 0) + 0xde00) % 8]],
  ])("%j gives %s", (key, color) => {
    expect(avatarColorFor(key)).toBe(color);
    expect(AVATAR_PALETTE).toContain(avatarColorFor(key));
  });

  it("wraps like 32-bit unsigned arithmetic", () => {
    const key = "zzzzzzzzzzzz";
    let h = 0n;
    for (const c of key) h = (h * 31n + BigInt(c.charCodeAt(0))) % 2n ** 32n;
    expect(avatarColorFor(key)).toBe(AVATAR_PALETTE[Number(h % 8n)]);
  });

  it("the tile letter is the trimmed title's first character, upper-cased", () => {
    expect(avatarTextOf("  bob")).toBe("B");
    expect(avatarTextOf("项目组")).toBe("项");
    expect(avatarTextOf("😀 smile")).toBe("😀");
    expect(avatarTextOf("   ")).toBe("?");
  });
});

describe("the card's payload", () => {
  it("carries the exact fields, titled by the display name", async () => {
    const env = testEnv();
    const group = new Channel("g_team", 2);
    const info = cacheInfo(env, group, { title: "项目组", displayName: "项目组" });
    await pushDesktopNotification(
      incoming({ channel: group, from: "u_carol" }),
      info,
      "卡罗: 大家好",
      env,
    );
    expect(env.pushed).toEqual([
      {
        id: "9007199254750993-1700000000123",
        channelId: "g_team",
        channelType: 2,
        title: "项目组",
        body: "卡罗: 大家好",
        avatarText: "项",
        avatarColor: avatarColorFor("g_team"),
        fromUid: "u_carol",
        messageId: "9007199254750993",
      },
    ]);
    expect(Object.keys(env.pushed[0] ?? {})).not.toContain("avatarUrl");
  });

  it.each([
    ["the message id", { messageID: "42", clientMsgNo: "c1" }, "42-1700000000123", "42"],
    [
      "the client number without an id",
      { messageID: "", clientMsgNo: "c1" },
      "c1-1700000000123",
      "",
    ],
    ["n without either", { messageID: "", clientMsgNo: "" }, "n-1700000000123", ""],
  ])("takes its id from %s", async (_name, ids, id, messageId) => {
    const env = testEnv();
    await pushDesktopNotification(incoming(ids), undefined, "hi", env);
    expect(env.pushed[0]).toMatchObject({ id, messageId });
  });

  it("falls back to the title, then 新消息; the colour keys on the title without a channel id", async () => {
    const env = testEnv();
    const bob = new Channel("u_bob", 1);
    await pushDesktopNotification(incoming(), cacheInfo(env, bob, { title: "bob" }), "x", env);
    await pushDesktopNotification(incoming(), undefined, "x", env);
    await pushDesktopNotification(
      incoming({ channel: new Channel("", 1), from: "" }),
      undefined,
      "x",
      env,
    );
    expect(env.pushed.map((p) => [p.title, p.avatarText, p.avatarColor, p.fromUid])).toEqual([
      ["bob", "B", avatarColorFor("u_bob"), "u_bob"],
      ["新消息", "新", avatarColorFor("u_bob"), "u_bob"],
      ["新消息", "新", avatarColorFor("新消息"), ""],
    ]);
  });

  it("shows nothing while the main window is in front", async () => {
    const env = testEnv();
    env.inFront = true;
    await pushDesktopNotification(incoming(), undefined, "x", env);
    await settled();
    expect(env.pushed).toEqual([]);
  });
});
