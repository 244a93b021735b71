// The world of the conversation suite and benchmark: the default fixture plus a conversation of
// Alice and Carol with `count` messages of every kind (texts, pictures, voice, video, places,
// cards, stickers, merged forwards, invitations, notices, game results, unknown types) spread
// over the last days, and one conversation of Alice and Bob that shows each kind once.

import { defaultWorld } from "./default_world.mjs";
import { gradientPng } from "./images.mjs";

export const STICKER_PATH = "file/preview/chat/e2e/sticker.json";
export const VOICE_PATH = "file/preview/chat/e2e/voice.amr";
export const PHOTO_PATH = "file/preview/chat/e2e/photo.png";

/** One payload of each kind a conversation shows (the revoked message is made live). */
export function payloadsOfEveryKind(now) {
  return [
    { type: 1, content: "早上好，今天的评审会改到下午三点" },
    {
      type: 1,
      content: "资料在 https://example.com/docs?id=7 里，<b>不是</b>标签",
      mention: { uids: ["u_alice"] },
    },
    { type: 2, url: PHOTO_PATH, width: 480, height: 320 },
    { type: 3, url: "users/u_carol/avatar", width: 120, height: 120 },
    { type: 4, url: VOICE_PATH, timeTrad: 61.2, waveform: waveform() },
    {
      type: 5,
      url: "file/preview/chat/e2e/clip.mp4",
      cover: "",
      size: 1024,
      width: 320,
      height: 180,
      second: 12,
    },
    {
      type: 6,
      lng: 116.397,
      lat: 39.909,
      title: "天安门广场",
      address: "北京市东城区东长安街",
      img: PHOTO_PATH,
    },
    { type: 7, uid: "u_bob", name: "Bob 鲍勃", avatar: "", vercode: "vc_u_bob" },
    { type: 12, url: STICKER_PATH, category: "e2e", placeholder: "", format: "lottie" },
    {
      type: 11,
      channel_type: 1,
      users: [
        { uid: "u_alice", name: "Alice 爱丽丝" },
        { uid: "u_carol", name: "Carol 卡罗" },
      ],
      msgs: [
        {
          message_id: "1",
          from_uid: "u_alice",
          timestamp: now - 9000,
          payload: { type: 1, content: "周五发版吗？" },
        },
        {
          message_id: "2",
          from_uid: "u_carol",
          timestamp: now - 8900,
          payload: { type: 1, content: "对，下午五点" },
        },
        {
          message_id: "3",
          from_uid: "u_carol",
          timestamp: now - 8800,
          payload: { type: 2, url: PHOTO_PATH, width: 480, height: 320 },
        },
      ],
    },
    {
      type: 16,
      code: "c0de",
      inviter: "u_carol",
      inviter_name: "Carol 卡罗",
      org_id: "org_1",
      org_name: "星河科技",
    },
    { type: 20, from_uid: "u_carol", from_name: "Carol 卡罗" },
    { type: 98 },
    { type: 101, action: "issue.opening", data: { issue_number: "20260101" } },
    {
      type: 101,
      action: "order.settled",
      data: {
        orders: [
          { betting_number: "大", winning_status: 2, winning_amount: "20.00" },
          { betting_number: "小", winning_status: 1, winning_amount: "0.00" },
        ],
      },
    },
    { type: 1001, content: "Carol 卡罗 加入了群聊" },
    { type: 10 },
    { type: 1, content: "这条阅后即焚", flame: 1 },
  ];
}

/** 50 bars of a voice clip, Base64 (one byte a bar). */
function waveform() {
  const bars = Buffer.alloc(50);
  for (let i = 0; i < bars.length; i++) bars[i] = Math.round(40 + 35 * Math.sin(i / 3));
  return bars.toString("base64");
}

/**
 * The fixture: the default world and the two conversations. Carol's conversation has `count`
 * messages, one every four minutes up to a minute ago, the sender alternating in runs.
 */
export function conversationFixture(count, now = Math.floor(Date.now() / 1000)) {
  const fixture = defaultWorld();
  const kinds = payloadsOfEveryKind(now);
  const messages = [];
  for (let i = 0; i < count; i++) {
    const fromCarol = Math.floor(i / 3) % 2 === 0;
    const kind =
      i % 4 === 0 ? kinds[(i / 4) % kinds.length] : { type: 1, content: `第 ${i + 1} 条消息` };
    messages.push({
      channel_id: fromCarol ? "u_alice" : "u_carol",
      channel_type: 1,
      from_uid: fromCarol ? "u_carol" : "u_alice",
      payload: kind,
      timestamp: now - 60 - (count - i) * 240,
    });
  }
  const start = now - kinds.length * 60;
  kinds.forEach((payload, i) => {
    const fromBob = i % 3 !== 1;
    messages.push({
      channel_id: fromBob ? "u_alice" : "u_bob",
      channel_type: 1,
      from_uid: fromBob ? "u_bob" : "u_alice",
      payload,
      timestamp: start + i * 60,
    });
  });
  fixture.messages = [...(fixture.messages ?? []), ...messages];
  return fixture;
}

/** A looping rounded square that turns: animation data of the light player. */
export function stickerAnimation() {
  const still = (k) => ({ a: 0, k });
  return {
    v: "5.7.4",
    fr: 30,
    ip: 0,
    op: 60,
    w: 200,
    h: 200,
    nm: "e2e",
    ddd: 0,
    assets: [],
    layers: [
      {
        ddd: 0,
        ind: 1,
        ty: 4,
        nm: "square",
        sr: 1,
        ks: {
          o: still(100),
          r: {
            a: 1,
            k: [
              { t: 0, s: [0], i: { x: [0.5], y: [0.5] }, o: { x: [0.5], y: [0.5] } },
              { t: 60, s: [360] },
            ],
          },
          p: still([100, 100, 0]),
          a: still([0, 0, 0]),
          s: still([100, 100, 100]),
        },
        ao: 0,
        ip: 0,
        op: 60,
        st: 0,
        bm: 0,
        shapes: [
          {
            ty: "gr",
            it: [
              { ty: "rc", d: 1, s: still([120, 120]), p: still([0, 0]), r: still(24) },
              { ty: "fl", c: still([0.98, 0.65, 0.1, 1]), o: still(100), r: 1 },
              {
                ty: "tr",
                p: still([0, 0]),
                a: still([0, 0]),
                s: still([100, 100]),
                r: still(0),
                o: still(100),
              },
            ],
          },
        ],
      },
    ],
  };
}

/** Two seconds of AMR-NB frames (12.2 kbit/s), enough for the player to take. */
export function amrClip() {
  const frames = [Buffer.from("#!AMR\n", "ascii")];
  for (let i = 0; i < 100; i++) {
    const frame = Buffer.alloc(32);
    frame[0] = 0x3c;
    frames.push(frame);
  }
  return Buffer.concat(frames);
}

/** Uploads a file to the simulated service as Alice, under `path` below file/preview/chat/. */
export async function upload(sim, storedPath, bytes, type) {
  const path = storedPath.replace(/^file\/preview\/chat\//, "");
  const where = await rest(sim, "GET", `file/upload?type=chat&path=${encodeURIComponent(path)}`);
  const form = new FormData();
  form.append("file", new Blob([bytes], { type }), path.split("/").pop());
  const answer = await fetch(where.url, {
    method: "POST",
    headers: { token: "token-alice" },
    body: form,
  });
  if (!answer.ok) throw new Error(`upload ${path}: ${answer.status}`);
}

/** One REST call as Alice. */
export async function rest(sim, method, route, body) {
  const answer = await fetch(`${sim.base}${route}`, {
    method,
    headers: { token: "token-alice", "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status} ${text}`);
  return text ? JSON.parse(text.replace(/"message_id":(\d+)/g, '"message_id":"$1"')) : {};
}

/** Seq → client message number of a person conversation of Alice. */
export async function rowKeys(sim, peer) {
  const text = await (
    await fetch(`${sim.origin}/__sim/channels/1/u_alice/messages?peer=${peer}&viewer=u_alice`)
  ).text();
  const records = JSON.parse(text.replace(/"message_id":(\d+)/g, '"message_id":"$1"')).messages;
  return new Map(records.map((r) => [r.message_seq, r.client_msg_no]));
}

/** The shared files the messages point at. */
export async function uploadMedia(sim) {
  await upload(
    sim,
    STICKER_PATH,
    Buffer.from(JSON.stringify(stickerAnimation())),
    "application/json",
  );
  await upload(sim, VOICE_PATH, amrClip(), "audio/amr");
  await upload(sim, PHOTO_PATH, gradientPng(480, 320), "image/png");
}
