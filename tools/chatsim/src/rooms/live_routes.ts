// The live rooms' REST API under /v1/live/. Answers use the rooms' envelope
// {code (0 is success), data, message}; a banned user's enter is answered 403.

import type { Answer, Request, Router } from "../http/router.ts";
import { int } from "../rest/helpers.ts";
import type { Sim } from "../sim.ts";
import type { User } from "../state/world.ts";
import type { LiveOrder } from "./live.ts";

export const done = (data: unknown = null): Answer => ({
  status: 200,
  json: { code: 0, data, message: "ok" },
});
export const refused = (status: number, code: number, message: string): Answer => ({
  status,
  json: { code, data: null, message },
});

function page<T>(list: T[], req: Request<User>): { list: T[]; total: number } {
  const size = Math.min(100, Math.max(1, int(req.query.get("page_size"), 20)));
  const from = (Math.max(1, int(req.query.get("page"), 1)) - 1) * size;
  return { list: list.slice(from, from + size), total: list.length };
}

function orderRecord(o: LiveOrder) {
  const { uid: _uid, room_id: _room, ...record } = o;
  return record;
}

export function registerLiveRoutes(r: Router<User>, sim: Sim): void {
  const live = () => sim.liveRooms;
  const roomOf = (req: Request<User>) => live().rooms.get(req.params.id ?? "");
  const missing = () => refused(404, 404, "房间不存在");

  r.on("GET", "live/room-categories", () => done(live().categories));
  r.on("GET", "live/rooms", (req) => {
    const q = req.query;
    const keyword = q.get("keyword") ?? "";
    const rooms = [...live().rooms.values()].filter(
      (room) =>
        (!q.has("status") || room.live_status === int(q.get("status"))) &&
        (!q.has("category_id") || room.category_id === q.get("category_id")) &&
        (!q.has("lottery_game_id") || room.lottery_game_id === q.get("lottery_game_id")) &&
        (!q.has("tags") || (room.tags & int(q.get("tags"))) !== 0) &&
        (!keyword || room.name.includes(keyword)),
    );
    return done(page(rooms, req));
  });
  r.on("POST", "live/rooms/:id/enter", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    if (live().isBanned(room.id, req.user.uid))
      return refused(403, 403, "你已被该房间拉黑，无法进入");
    live().enter(room.id, req.user.uid);
    sim.liveGame.roomCommand(room.id, "memberEntered", { user_id: req.user.uid });
    const muted = live().mutedUntil(room.id, req.user.uid);
    return done(muted ? { muted_until: muted } : {});
  });
  r.on("POST", "live/rooms/:id/leave", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    if (live().leave(room.id, req.user.uid)) {
      sim.liveGame.roomCommand(room.id, "memberLeft", { user_id: req.user.uid });
    }
    return done();
  });
  r.on("GET", "live/rooms/:id/token", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    const uid = req.query.get("user_id") ?? req.user.uid;
    return done({
      token: `lk.${room.id}.${uid}.${req.query.get("is_host") === "true" ? "host" : "viewer"}`,
      livekit_url: sim.liveGame.settings.livekitUrl,
    });
  });
  r.on("GET", "live/rooms/:id/members", (req) => {
    const room = roomOf(req);
    return room ? done(live().memberList(room.id)) : missing();
  });
  r.on("GET", "live/issues/baccarat/:id", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    const issues = live().issues.get(room.id) ?? [];
    return done(issues.filter((i) => i.draw_numbers.length > 0));
  });
  r.on("GET", "live/orders", (req) => {
    const q = req.query;
    const day = (o: LiveOrder) => o.order_time.slice(0, 10);
    const list = live()
      .orders.filter(
        (o) =>
          o.uid === req.user.uid &&
          (!q.has("room_id") || o.room_id === q.get("room_id")) &&
          (!q.has("issue_number") || o.issue_number === q.get("issue_number")) &&
          (!q.has("status") || o.status === int(q.get("status"))) &&
          (!q.has("winning_status") || o.winning_status === int(q.get("winning_status"))) &&
          (!q.has("start_date") || day(o) >= (q.get("start_date") ?? "")) &&
          (!q.has("end_date") || day(o) <= (q.get("end_date") ?? "")),
      )
      .reverse()
      .map(orderRecord);
    return done(page(list, req));
  });
  r.on("GET", "live/channels/:id/config", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    return done({
      channel_id: room.id,
      lottery_game: {
        id: room.lottery_game_id,
        play_categories: [{ id: "main", name: "主玩法", plays: live().plays }],
      },
    });
  });
  r.on("GET", "live/channels/:id/points", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    const points = live().points.get(req.user.uid) ?? 0;
    return done([
      {
        lottery_game_id: room.lottery_game_id,
        lottery_game_name: "百家乐",
        available_points: points,
        total_points: points,
        carry_betting: 0,
      },
    ]);
  });
  r.on("GET", "live/channels/:id/cashbacks", (req) => {
    const room = roomOf(req);
    if (!room) return missing();
    const pending = live().cashbacks.get(req.user.uid) ?? 0;
    return done([
      {
        lottery_game_id: room.lottery_game_id,
        lottery_game_name: "百家乐",
        currency_id: room.currency,
        pending_amount: pending,
        total_amount: pending,
        pending_turnover: pending * 200,
      },
    ]);
  });
}
