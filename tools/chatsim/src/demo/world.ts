// The demo world: a signed-in user with friends and groups and a few hundred messages of history,
// images included, so that a newcomer's window is alive.

import type { Fixture, FixtureMessage } from "../state/fixture.ts";

export const DEMO_UID = "u_demo";

/** The demo user's payment password (on a real service it is set in the mobile app). */
export const DEMO_PAYMENT_PASSWORD = "123456";

/** The service's own account: an official one, shown with its badge. */
export const OFFICIAL: { uid: string; name: string } = { uid: "u_varnik", name: "Varnik团队" };

const FRIENDS: [string, string][] = [
  ["u_lin", "林晓"],
  ["u_chen", "陈建国"],
  ["u_wang", "王芳"],
  ["u_zhao", "赵磊"],
  ["u_liu", "刘洋"],
  ["u_sun", "孙悦"],
  ["u_zhou", "周杰"],
  ["u_wu", "吴静"],
];

export const GROUPS: { no: string; name: string; members: string[] }[] = [
  {
    no: "g_product",
    name: "产品研发群",
    members: ["u_lin", "u_chen", "u_wang", "u_zhao", "u_liu"],
  },
  { no: "g_family", name: "相亲相爱一家人", members: ["u_sun", "u_zhou", "u_wu"] },
  { no: "g_running", name: "周末跑步团", members: ["u_lin", "u_zhou", "u_wu", "u_liu"] },
];

export const LINES = [
  "早上好！",
  "今天的会议改到下午三点了",
  "收到，我这边没问题",
  "这个需求我们再对一下细节",
  "周末一起去爬山吗？",
  "哈哈哈，太好笑了",
  "晚上吃什么？",
  "文件我已经发到邮箱了，记得查收",
  "版本今天能发布吗",
  "好的，辛苦了 👍",
  "我在路上，马上到",
  "下周一之前给你答复",
  "这张照片拍得真好",
  "测试环境又挂了 😂",
  "明天记得带伞，有雨",
  "方案 B 看起来更稳妥一些",
  "我先去忙了，回头聊",
  "谢谢！",
  "看到了，马上处理",
  "今天跑了十公里，腿有点酸",
];

export const REPLIES = [
  "收到 👌",
  "好的，没问题",
  "哈哈，确实",
  "稍等，我看一下",
  "嗯嗯，明白",
  "我晚点回复你",
  "赞！",
  "这个想法不错",
];

export function demoImagePath(i: number): string {
  return `file/preview/chat/demo/photo-${i}.png`;
}

export const DEMO_IMAGES = 12;

export function demoFixture(now = Math.floor(Date.now() / 1000)): Fixture {
  const users = [
    { uid: DEMO_UID, name: "演示用户", short_no: "888888", sex: 1, token: "token-demo" },
    ...FRIENDS.map(([uid, name], i) => ({
      uid,
      name,
      short_no: String(200001 + i),
      sex: i % 2,
      token: `token-${uid.slice(2)}`,
    })),
    { uid: "u_stranger", name: "新朋友小张", short_no: "300001", sex: 0, token: "token-stranger" },
    { ...OFFICIAL, short_no: "100000", sex: 0, token: "token-varnik", category: "system" },
  ];
  const messages: FixtureMessage[] = [];
  let t = now - 7 * 86_400;
  let n = 0;
  const step = () => (t += 600 + ((n * 7919) % 1800));
  const payload = (from: number) => {
    n += 1;
    if (n % 9 === 0)
      return { type: 2, url: demoImagePath(n % DEMO_IMAGES), width: 480, height: 320 };
    return { type: 1, content: LINES[(n + from) % LINES.length] as string };
  };
  for (const [i, [uid]] of FRIENDS.entries()) {
    for (let k = 0; k < 20; k++) {
      const mine = k % 2 === 1;
      messages.push({
        channel_id: mine ? uid : DEMO_UID,
        channel_type: 1,
        from_uid: mine ? DEMO_UID : uid,
        payload: payload(i),
        timestamp: step(),
      });
    }
  }
  for (const [gi, g] of GROUPS.entries()) {
    const speakers = [DEMO_UID, ...g.members];
    for (let k = 0; k < 55; k++) {
      messages.push({
        channel_id: g.no,
        channel_type: 2,
        from_uid: speakers[(k * 3 + gi) % speakers.length] as string,
        payload: payload(gi + k),
        timestamp: step(),
      });
    }
  }
  messages.sort((a, b) => (a.timestamp ?? 0) - (b.timestamp ?? 0));
  const spread =
    (now - 120 - (messages[0]?.timestamp ?? now)) /
    Math.max(1, (messages.at(-1)?.timestamp ?? now) - (messages[0]?.timestamp ?? now));
  const first = messages[0]?.timestamp ?? now;
  for (const m of messages)
    m.timestamp = Math.floor(first + ((m.timestamp ?? first) - first) * Math.min(1, spread));
  messages.push({
    channel_id: DEMO_UID,
    channel_type: 1,
    from_uid: OFFICIAL.uid,
    payload: { type: 1, content: "欢迎使用 Varnik！钱包的支付密码是 " + DEMO_PAYMENT_PASSWORD },
    timestamp: now - 3600,
  });
  messages.push({
    channel_id: "g_product",
    channel_type: 2,
    from_uid: "u_chen",
    payload: {
      type: 1,
      content: "@演示用户 新版本的截图麻烦看一下",
      mention: { uids: [DEMO_UID] },
    },
    timestamp: now - 60,
    message_id: "18446744073709551615",
  });
  return {
    users,
    friends: [...FRIENDS.map(([uid]) => uid), OFFICIAL.uid].map((friend) => ({
      uid: DEMO_UID,
      friend,
      remark: "",
    })),
    friend_requests: [{ from_uid: "u_stranger", to_uid: DEMO_UID, remark: "你好，我是小张" }],
    groups: GROUPS.map((g) => ({
      group_no: g.no,
      name: g.name,
      notice: g.no === "g_product" ? "本周五发布 2.0 版本，请大家抓紧测试" : "",
      owner: g.no === "g_family" ? "u_sun" : DEMO_UID,
      managers: g.no === "g_product" ? ["u_chen"] : [],
      members: [DEMO_UID, ...g.members],
      saved_by: [DEMO_UID],
      // the product group carries a live stream: the simulator's own test pattern
      ...(g.no === "g_product" ? { video_url: "{origin}/live/a.flv" } : {}),
    })),
    messages,
    prohibit_words: ["违禁词"],
    payment: { passwords: { [DEMO_UID]: DEMO_PAYMENT_PASSWORD } },
    app_config: { revoke_second: 120 },
  };
}
