// The live rooms' part of the control API under /__sim/rooms/: the round's timings, running a
// round (with scripted hands), ending one, going live or off, members' texts, and the member
// commands.

import { fail, ok, type Router } from "../http/router.ts";
import { bodyOf, int, str } from "../rest/helpers.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";
import { LIVE } from "./live_game.ts";

const MEMBER_COMMANDS = [
  "memberMuted",
  "memberUnmuted",
  "memberBanned",
  "memberUnbanned",
  "memberKicked",
  "memberPromoted",
  "memberDemoted",
  "ownerTransferred",
];

export function registerLiveControlRoutes(r: Router<User>, sim: Sim): void {
  const roomOf = (id: string | undefined) => (id ? sim.liveRooms.rooms.get(id) : undefined);

  r.open("GET", "rooms", () =>
    ok({
      settings: sim.liveGame.settings,
      members: Object.fromEntries([...sim.liveRooms.members].map(([id, m]) => [id, [...m.keys()]])),
      orders: sim.liveRooms.orders,
      issues: Object.fromEntries(sim.liveRooms.issues),
    }),
  );

  r.open("POST", "rooms/settings", (req) => {
    const b = bodyOf(req);
    const s = sim.liveGame.settings;
    for (const key of ["bettingSeconds", "stoppingSeconds", "secondMs", "drawingMs"] as const) {
      if (b[key] !== undefined) s[key] = Math.max(0, int(b[key], s[key]));
    }
    if (typeof b.livekitUrl === "string") s.livekitUrl = b.livekitUrl;
    return ok(s);
  });

  // {hands?: [player, banker], rounds?: n} runs rounds one after another
  r.open("POST", "rooms/:id/round", (req) => {
    const room = roomOf(req.params.id);
    if (!room) return fail(404, "unknown room");
    const b = bodyOf(req);
    if (Array.isArray(b.hands) && b.hands.length === 2) {
      sim.liveGame.nextHands.set(room.id, [str(b.hands[0]), str(b.hands[1])]);
    }
    let rounds = Math.max(1, int(b.rounds, 1));
    const next = (): void => {
      rounds -= 1;
      if (rounds > 0) sim.liveGame.runRound(room.id, next);
    };
    const issue = sim.liveGame.runRound(room.id, next);
    return ok({ issue_number: issue?.issue_number });
  });

  r.open("POST", "rooms/:id/terminate", (req) => {
    const room = roomOf(req.params.id);
    if (!room) return fail(404, "unknown room");
    const b = bodyOf(req);
    sim.liveGame.terminate(room.id, str(b.reason, "maintenance"), str(b.message) || undefined);
    return ok();
  });

  r.open("POST", "rooms/:id/live", (req) => {
    const room = roomOf(req.params.id);
    if (!room) return fail(404, "unknown room");
    sim.liveGame.liveChanged(room.id, int(bodyOf(req).status, 1));
    return ok();
  });

  /** A member's text in the room's channel, as sent over the link: the game answers a bet. */
  const say = (roomId: string, fromUid: string, text: string): void => {
    const { message } = sim.world.addMessage({
      fromUid,
      channelId: roomId,
      channelType: LIVE,
      payloadText: JSON.stringify({ type: 1, content: text }),
      clientMsgNo: "",
      header: { reddot: false, noPersist: false, syncOnce: false },
    });
    sim.liveGame.onStored(message);
  };

  // {uid, text, count?}: `uid`'s text in the room's channel (with count, `count` texts, each
  // followed by its number), whether or not the user is inside
  r.open("POST", "rooms/:id/say", (req) => {
    const room = roomOf(req.params.id);
    if (!room) return fail(404, "unknown room");
    const b = bodyOf(req);
    const uid = str(b.uid);
    const text = str(b.text);
    if (!sim.world.users.has(uid)) return fail(400, `unknown uid ${uid}`);
    if (!text) return fail(400, "text is required");
    const count = b.count === undefined ? 0 : Math.min(1000, Math.max(1, int(b.count, 1)));
    if (count === 0) say(room.id, uid, text);
    for (let i = 1; i <= count; i += 1) say(room.id, uid, `${text} ${i}`);
    return ok({ count: Math.max(1, count) });
  });

  // Benchmarks: {rate?, seconds?} `rate` messages a second (50) for `seconds` (60) in the room's
  // channel: other users' texts, every third a bet that is answered as any bet is (three texts
  // and one answer make four messages); the rounds run on their own beside it. Answers at
  // once; the stream goes on in the background.
  r.open("POST", "rooms/:id/stream", (req) => {
    const room = roomOf(req.params.id);
    if (!room) return fail(404, "unknown room");
    const b = bodyOf(req);
    const rate = Math.min(1000, Math.max(1, int(b.rate, 50)));
    const texts = Math.round(Math.max(0, int(b.seconds, 60)) * rate * 0.75);
    const senders = [...sim.world.users.keys()].filter(
      (uid) => !sim.liveRooms.isInside(room.id, uid),
    );
    if (senders.length === 0) return fail(400, "no user outside the room to send from");
    let sent = 0;
    const timer = setInterval(
      () => {
        if (sent >= texts) {
          clearInterval(timer);
          return;
        }
        const fromUid = senders[sent % senders.length] as string;
        const text = sent % 3 === 0 ? `庄 ${100 + (sent % 7) * 10}` : `第 ${sent} 条：看好庄`;
        sent += 1;
        say(room.id, fromUid, text);
      },
      1000 / (rate * 0.75),
    );
    return ok({ rate, texts });
  });

  // {cmd, user_id, reason?, expires_at?}: the command to the room, with its effect on the state
  r.open("POST", "rooms/:id/command", (req) => {
    const room = roomOf(req.params.id);
    if (!room) return fail(404, "unknown room");
    const b = bodyOf(req);
    const cmd = str(b.cmd);
    const uid = str(b.user_id);
    if (!MEMBER_COMMANDS.includes(cmd))
      return fail(400, `cmd is one of ${MEMBER_COMMANDS.join(", ")}`);
    if (!sim.world.users.has(uid)) return fail(400, `unknown uid ${uid}`);
    const param: Record<string, unknown> = { user_id: uid };
    if (typeof b.reason === "string") param.reason = b.reason;
    if (typeof b.expires_at === "string") param.expires_at = b.expires_at;
    const wasInside = sim.liveRooms.isInside(room.id, uid);
    if (cmd === "memberMuted")
      sim.liveRooms.mute(room.id, uid, param.expires_at as string | undefined);
    if (cmd === "memberUnmuted") sim.liveRooms.unmute(room.id, uid);
    if (cmd === "memberBanned") sim.liveRooms.ban(room.id, uid);
    if (cmd === "memberUnbanned") sim.liveRooms.unban(room.id, uid);
    if (cmd === "memberKicked") sim.liveRooms.leave(room.id, uid);
    sim.liveGame.roomCommand(room.id, cmd, param, wasInside ? [uid] : []);
    return ok();
  });
}
