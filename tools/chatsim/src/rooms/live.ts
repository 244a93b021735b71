// The live rooms' state: rooms and categories, who is inside each room, bans and mutes, the
// rounds (issues) with their drawn hands, orders, and the members' points and cash-backs.

import {
  BACCARAT_PLAYS,
  LIVE_CATEGORIES,
  LIVE_ROOMS,
  type LivePlay,
  type LiveRoom,
} from "./live_fixture.ts";

export interface LiveMember {
  user_id: string;
  user_name: string;
  user_avatar: string;
  role: number;
  status: number;
  room_id: string;
  subject: string;
  joined_at: string;
  last_active_at: string;
  created_at: string;
  updated_at: string;
}

export interface LiveIssue {
  issue_number: string;
  room_id: string;
  status: "betting" | "stopping" | "drawing" | "finished" | "terminated";
  draw_numbers: string[];
  opened_at: string;
}

export interface LiveOrder {
  order_id: string;
  uid: string;
  room_id: string;
  issue_number: string;
  order_time: string;
  created_at: string;
  status: number;
  winning_status: number;
  betting_number: string[];
  betting_play_id: string;
  betting_type: string;
  betting_amount: number;
  betting_odds: number;
  profit: number;
  drawing_numbers: string[];
}

export const MemberRole = { Host: 0, Owner: 1, Viewer: 2, Moderator: 3 } as const;

export class LiveRooms {
  readonly categories = LIVE_CATEGORIES.map((c) => ({ ...c }));
  readonly rooms = new Map<string, LiveRoom>(LIVE_ROOMS.map((r) => [r.id, { ...r }]));
  readonly plays: LivePlay[] = BACCARAT_PLAYS.map((p) => structuredClone(p));
  /** room → uid → member (the host is always there) */
  readonly members = new Map<string, Map<string, LiveMember>>();
  readonly banned = new Map<string, Set<string>>();
  /** room → uid → the end of the mute (ISO text) */
  readonly mutes = new Map<string, Map<string, string>>();
  readonly issues = new Map<string, LiveIssue[]>();
  readonly orders: LiveOrder[] = [];
  /** uid → points earned per game */
  readonly points = new Map<string, number>();
  readonly cashbacks = new Map<string, number>();
  private nextOrder = 1;
  private shoe = 1;

  constructor(private readonly nameOf: (uid: string) => string | undefined) {
    for (const id of this.rooms.keys())
      this.members.set(id, new Map([[hostId(id), this.member(id, hostId(id), MemberRole.Host)]]));
  }

  private member(roomId: string, uid: string, role: number): LiveMember {
    const at = new Date().toISOString();
    return {
      user_id: uid,
      user_name: uid === hostId(roomId) ? "主持人" : (this.nameOf(uid) ?? uid),
      user_avatar: "",
      role,
      status: 1,
      room_id: roomId,
      subject: "",
      joined_at: at,
      last_active_at: at,
      created_at: at,
      updated_at: at,
    };
  }

  isBanned(roomId: string, uid: string): boolean {
    return this.banned.get(roomId)?.has(uid) ?? false;
  }

  mutedUntil(roomId: string, uid: string): string | undefined {
    const end = this.mutes.get(roomId)?.get(uid);
    return end && Date.parse(end) > Date.now() ? end : undefined;
  }

  enter(roomId: string, uid: string): void {
    const members = this.members.get(roomId);
    if (members && !members.has(uid)) members.set(uid, this.member(roomId, uid, MemberRole.Viewer));
  }

  leave(roomId: string, uid: string): boolean {
    return this.members.get(roomId)?.delete(uid) ?? false;
  }

  memberList(roomId: string): LiveMember[] {
    return [...(this.members.get(roomId)?.values() ?? [])];
  }

  isInside(roomId: string, uid: string): boolean {
    return this.members.get(roomId)?.has(uid) ?? false;
  }

  ban(roomId: string, uid: string): void {
    const set = this.banned.get(roomId) ?? new Set<string>();
    set.add(uid);
    this.banned.set(roomId, set);
    this.leave(roomId, uid);
  }

  unban(roomId: string, uid: string): void {
    this.banned.get(roomId)?.delete(uid);
  }

  mute(roomId: string, uid: string, until: string | undefined): void {
    const map = this.mutes.get(roomId) ?? new Map<string, string>();
    map.set(uid, until ?? "9999-12-31T23:59:59Z");
    this.mutes.set(roomId, map);
  }

  unmute(roomId: string, uid: string): void {
    this.mutes.get(roomId)?.delete(uid);
  }

  // ---- rounds and orders ----

  currentIssue(roomId: string): LiveIssue | undefined {
    return this.issues.get(roomId)?.at(-1);
  }

  openIssue(roomId: string): LiveIssue {
    const list = this.issues.get(roomId) ?? [];
    const date = new Date().toISOString().slice(0, 10).replace(/-/g, "");
    const round = list.length + 1;
    const room = this.rooms.get(roomId);
    const issue: LiveIssue = {
      issue_number: `${room?.lottery_game_id ?? "Bacc01"}-${date}-${this.shoe}-${round}`,
      room_id: roomId,
      status: "betting",
      draw_numbers: [],
      opened_at: new Date().toISOString(),
    };
    list.push(issue);
    this.issues.set(roomId, list);
    return issue;
  }

  findPlay(text: string): LivePlay | undefined {
    return this.plays.find(
      (p) =>
        p.betting_number === text || p.display_name === text || p.command.split(",").includes(text),
    );
  }

  /** Reads a bet text: a play's name or command, optional space, an amount or "梭哈". */
  parseBet(text: string): { play: LivePlay; amount: string } | undefined {
    const names = this.plays
      .flatMap((p) => [p.display_name, ...p.command.split(",")].map((n) => ({ n: n.trim(), p })))
      .filter((x) => x.n)
      .sort((a, b) => b.n.length - a.n.length);
    const t = text.trim();
    for (const { n, p } of names) {
      if (!t.startsWith(n)) continue;
      const amount = t.slice(n.length).trim();
      if (/^\d+(\.\d+)?$/.test(amount) || amount === "梭哈" || amount === "SH")
        return { play: p, amount };
    }
    return undefined;
  }

  placeOrder(roomId: string, uid: string, play: LivePlay, amount: number): LiveOrder {
    const issue = this.currentIssue(roomId);
    const at = new Date().toISOString();
    const order: LiveOrder = {
      order_id: `ord-${this.nextOrder++}`,
      uid,
      room_id: roomId,
      issue_number: issue?.issue_number ?? "",
      order_time: at,
      created_at: at,
      status: 0,
      winning_status: 0,
      betting_number: [play.betting_number],
      betting_play_id: play.id,
      betting_type: play.display_name,
      betting_amount: amount,
      betting_odds: play.odds,
      profit: 0,
      drawing_numbers: [],
    };
    this.orders.push(order);
    return order;
  }

  pendingOrders(roomId: string, issueNumber: string, uid?: string): LiveOrder[] {
    return this.orders.filter(
      (o) =>
        o.room_id === roomId &&
        o.issue_number === issueNumber &&
        o.status === 0 &&
        (uid === undefined || o.uid === uid),
    );
  }

  /** Revokes the user's latest pending order of the round. */
  cancelLatest(roomId: string, uid: string): LiveOrder | undefined {
    const issue = this.currentIssue(roomId);
    const order = issue ? this.pendingOrders(roomId, issue.issue_number, uid).at(-1) : undefined;
    if (order) order.status = 2;
    return order;
  }

  /** Settles the round's pending orders against the drawn hands; gives the settled orders. */
  settle(issue: LiveIssue, winners: ReadonlySet<string>): LiveOrder[] {
    const settled = this.pendingOrders(issue.room_id, issue.issue_number);
    for (const order of settled) {
      const code = order.betting_number[0] ?? "";
      const tieRefund = winners.has("T") && (code === "B" || code === "P");
      order.status = 1;
      order.drawing_numbers = issue.draw_numbers;
      if (winners.has(code)) {
        order.winning_status = 2;
        order.profit = Math.round(order.betting_amount * order.betting_odds * 100) / 100;
      } else if (tieRefund) {
        order.winning_status = 3;
        order.profit = 0;
      } else {
        order.winning_status = 1;
        order.profit = -order.betting_amount;
      }
      this.points.set(
        order.uid,
        (this.points.get(order.uid) ?? 0) + Math.floor(order.betting_amount / 10),
      );
      this.cashbacks.set(
        order.uid,
        (this.cashbacks.get(order.uid) ?? 0) + order.betting_amount * 0.005,
      );
    }
    return settled;
  }
}

export const hostId = (roomId: string) => `host-${roomId}`;
