import { describe, expect, it } from "vitest";
import { Channel } from "../../im/model/channel";
import { MessageText, SystemContent } from "../../im/model/contents/basic";
import { ImageContent } from "../../im/model/contents/media";
import { MessageContentType } from "../../im/model/content_type";
import { announceMessage } from "./announce";
import { notificationText } from "./decision";
import { cacheInfo, incoming, SELF, settled, testEnv, type TestEnv } from "./test_env";

function systemContent(type: number): SystemContent {
  const content = new SystemContent();
  content.contentType = type;
  content.content = "Bob 加入了群聊";
  return content;
}

async function announce(env: TestEnv, message = incoming()) {
  announceMessage(message, env);
  await settled();
  return { cards: env.pushed.length, sounds: env.sounds };
}

describe("announcing a message", () => {
  const bob = new Channel("u_bob", 1);
  const cases: [string, (env: TestEnv) => ReturnType<typeof incoming>, number, number][] = [
    ["a plain message from a peer", () => incoming(), 1, 1],
    ["a muted channel", (env) => (cacheInfo(env, bob, { mute: true }), incoming()), 0, 0],
    ["notifications switched off", (env) => ((env.off = true), incoming()), 0, 0],
    ["type 1000", () => incoming({ content: systemContent(1000) }), 0, 0],
    ["type 2000", () => incoming({ content: systemContent(2000) }), 0, 0],
    ["type 2001 is not a system message", () => incoming({ content: systemContent(2001) }), 1, 1],
    ["type 999 is not a system message", () => incoming({ content: systemContent(999) }), 1, 1],
    ["our own message (also from another device)", () => incoming({ from: SELF }), 0, 0],
    ["no red dot: sound only", () => incoming({ reddot: false }), 0, 1],
    ["no-persist: neither", () => incoming({ noPersist: true }), 0, 0],
    ["an empty digest: sound only", () => incoming({ content: new MessageText("") }), 0, 1],
    [
      "main window focused and visible: sound only",
      (env) => ((env.inFront = true), incoming()),
      0,
      1,
    ],
  ];
  it.each(cases)("%s", async (_name, make, cards, sounds) => {
    const env = testEnv();
    const message = make(env);
    expect(await announce(env, message)).toEqual({ cards, sounds });
  });

  it("ignores a rejected push: the sound still plays and nothing throws", async () => {
    const env = testEnv();
    env.pushFails = true;
    expect(await announce(env)).toEqual({ cards: 0, sounds: 1 });
  });

  it("outside the program uses the browser's notification, titled by the channel or 通知", async () => {
    const env = testEnv();
    env.isDesktop = false;
    await announce(env);
    cacheInfo(env, bob, { title: "Bob 鲍勃", displayName: "老鲍" });
    await announce(env);
    expect(env.pushed).toEqual([]);
    expect(env.browser.map((card) => [card.title, card.body])).toEqual([
      ["通知", "在吗？"],
      ["老鲍", "在吗？"],
    ]);
    env.browser[0]?.onClick();
    expect(env.opened).toEqual([bob]);
  });
});

describe("the notification text", () => {
  const group = new Channel("g_team", 2);
  it("prefixes the sender's name in groups only when the sender is cached", () => {
    const env = testEnv();
    const image = new ImageContent();
    expect(image.contentType).toBe(MessageContentType.image);
    const inGroup = incoming({ channel: group, from: "u_carol", content: image });
    expect(notificationText(inGroup, env)).toBe("[图片]");
    cacheInfo(env, new Channel("u_carol", 1), { title: "Carol 卡罗", displayName: "卡罗同学" });
    expect(notificationText(inGroup, env)).toBe("卡罗同学: [图片]");
    // A person chat never carries the prefix.
    const direct = incoming({ channel: new Channel("u_carol", 1), from: "u_carol" });
    expect(notificationText(direct, env)).toBe("在吗？");
  });

  it("falls back to the sender's title and leaves an empty digest empty", () => {
    const env = testEnv();
    cacheInfo(env, new Channel("u_carol", 1), { title: "Carol 卡罗" });
    const text = (content: MessageText) =>
      notificationText(incoming({ channel: group, from: "u_carol", content }), env);
    expect(text(new MessageText("大家好"))).toBe("Carol 卡罗: 大家好");
    expect(text(new MessageText(""))).toBe("");
  });
});
