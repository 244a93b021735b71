// The game server of the live rooms: game messages (content type 101) in each room's channel
// (type 9), a scripted baccarat round with settable timings, answers to the members' bet texts
// (each replying to the text), and the rooms' member commands.

import { log } from "../log.ts";
import type { Sim } from "../sim.ts";
import type { Message } from "../state/world.ts";
import { hostId, type LiveIssue, type LiveOrder } from "./live.ts";

export const LIVE = 9;

export interface LiveGameSettings {
  bettingSeconds: number;
  stoppingSeconds: number;
  /** How long one countdown second lasts, so tests run a round in moments. */
  secondMs: number;
  drawingMs: number;
  livekitUrl: string;
}

export const defaultLiveGameSettings = (): LiveGameSettings => ({
  bettingSeconds: 20,
  stoppingSeconds: 5,
  secondMs: 1000,
  drawingMs: 2000,
  livekitUrl: "ws://127.0.0.1:9/livekit",
});

const SUITS = ["H", "S", "C", "D"];
const RANKS = ["A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"];
const points = (cards: string[]) =>
  cards.reduce((sum, c) => {
    const rank = c.slice(1);
    return sum + (rank === "A" ? 1 : /^[2-9]$/.test(rank) ? Number(rank) : 0);
  }, 0) % 10;

/** Two hands dealt at random (a third card for a side under 6). */
export function dealHands(random: () => number = Math.random): [string, string] {
  const card = () =>
    `${SUITS[Math.floor(random() * 4)] ?? "H"}${RANKS[Math.floor(random() * 13)] ?? "A"}`;
  const player = [card(), card()];
  const banker = [card(), card()];
  if (points(player) < 6) player.push(card());
  if (points(banker) < 6) banker.push(card());
  return [player.join("#"), banker.join("#")];
}

/** The winning play codes of two hands (player first). */
export function winnersOf(playerText: string, bankerText: string): Set<string> {
  const player = playerText.split("#");
  const banker = bankerText.split("#");
  const p = points(player);
  const b = points(banker);
  const won = new Set<string>([b > p ? "B" : p > b ? "P" : "T"]);
  if (banker[0]?.slice(1) === banker[1]?.slice(1)) won.add("BP");
  if (player[0]?.slice(1) === player[1]?.slice(1)) won.add("PP");
  if (b > p && b === 7 && banker.length === 3) won.add("LQ");
  if (p > b && p === 8 && player.length === 3) won.add("XB");
  return won;
}

/** JSON text with 64-bit ids (bigints) written digit for digit as numbers. */
export function jsonWithIds(value: unknown): string {
  return JSON.stringify(value, (_, v: unknown) =>
    typeof v === "bigint" ? `\u0000${v.toString()}\u0000` : v,
  ).replace(/"\\u0000(\d+)\\u0000"/g, "$1");
}

interface BetText {
  message: Message;
  text: string;
}

export class LiveGame {
  readonly settings = defaultLiveGameSettings();
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  /** room → the hands the next draw deals (tests script them) */
  readonly nextHands = new Map<string, [string, string]>();
  /** order id → the bet text it answers */
  private readonly betTexts = new Map<string, BetText>();

  constructor(private readonly sim: Sim) {}

  private get live() {
    return this.sim.liveRooms;
  }

  private later(ms: number, run: () => void): void {
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      run();
    }, ms);
    this.timers.add(timer);
  }

  stopAll(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    this.betTexts.clear();
  }

  private usersInside(roomId: string): string[] {
    return this.live.memberList(roomId).map((m) => m.user_id);
  }

  /** A game message in the room's channel, stored unless ephemeral, to everyone inside. */
  post(
    roomId: string,
    action: string,
    data: unknown,
    answer?: BetText,
    ephemeral = false,
  ): Message {
    const content: Record<string, unknown> = { type: 101, action, data };
    if (answer) {
      content.reply = {
        message_id: answer.message.messageId,
        message_seq: answer.message.messageSeq,
        from_uid: answer.message.fromUid,
        from_name: this.sim.world.users.get(answer.message.fromUid)?.name ?? "",
        payload: { type: 1, content: answer.text },
      };
    }
    const input = {
      fromUid: hostId(roomId),
      channelId: roomId,
      channelType: LIVE,
      payloadText: jsonWithIds(content),
      clientMsgNo: "",
      header: { reddot: false, noPersist: ephemeral, syncOnce: false },
    };
    const message = ephemeral
      ? this.sim.world.transientMessage(input)
      : this.sim.world.addMessage(input).message;
    this.deliverInside(roomId, message);
    return message;
  }

  private deliverInside(roomId: string, message: Message, except?: string): void {
    for (const uid of this.usersInside(roomId)) {
      if (uid === except) continue;
      for (const link of this.sim.hub.linksOf(uid)) link.write(link.recvBytes(message, roomId));
    }
  }

  /** A member command of the room to everyone inside it (and to `extra`, who may be leaving). */
  roomCommand(
    roomId: string,
    cmd: string,
    param: Record<string, unknown>,
    extra: string[] = [],
  ): void {
    this.sim.hub.command([...this.usersInside(roomId), ...extra], cmd, param, () => ({
      id: roomId,
      type: LIVE,
    }));
  }

  liveChanged(roomId: string, status: number): void {
    const room = this.live.rooms.get(roomId);
    if (room) room.live_status = status;
    const everyone = [...this.sim.world.users.keys()];
    const message = this.sim.world.transientMessage({
      fromUid: hostId(roomId),
      channelId: roomId,
      channelType: LIVE,
      payloadText: JSON.stringify({ type: 101, action: "live.changed", data: { status } }),
      clientMsgNo: "",
    });
    for (const uid of everyone)
      for (const link of this.sim.hub.linksOf(uid)) link.write(link.recvBytes(message, roomId));
  }

  // ---- a round ----

  /** Runs one round: opening, countdown, stopping, check-out, drawing, finished. */
  runRound(roomId: string, onEnd?: () => void): LiveIssue | undefined {
    if (!this.live.rooms.has(roomId)) return undefined;
    const s = this.settings;
    const issue = this.live.openIssue(roomId);
    const room = this.live.rooms.get(roomId);
    if (room) room.game_status = 1;
    this.post(roomId, "issue.opening", {
      issue_number: issue.issue_number,
      lottery_game_id: room?.lottery_game_id,
    });
    const countdown = (phase: string, left: number, next: () => void) => {
      if (left <= 0) return next();
      this.post(
        roomId,
        "issue.countdown",
        { issue_number: issue.issue_number, phase, remaining_seconds: left },
        undefined,
        true,
      );
      this.later(s.secondMs, () => countdown(phase, left - 1, next));
    };
    countdown("betting", s.bettingSeconds, () => {
      issue.status = "stopping";
      if (room) room.game_status = 2;
      this.post(roomId, "issue.stopping", this.orderTable(issue));
      countdown("stopping", s.stoppingSeconds, () => {
        this.post(roomId, "issue.checkout", this.orderTable(issue));
        issue.status = "drawing";
        if (room) room.game_status = 3;
        this.post(roomId, "issue.drawing", { issue_number: issue.issue_number }, undefined, true);
        this.later(s.drawingMs, () => {
          this.finish(issue);
          onEnd?.();
        });
      });
    });
    return issue;
  }

  private orderTable(issue: LiveIssue) {
    const orders = this.live.pendingOrders(issue.room_id, issue.issue_number);
    return {
      issue_number: issue.issue_number,
      orders: orders.map((o) => ({
        uid: o.uid,
        order_id: o.order_id,
        betting_number: o.betting_number,
        betting_amount: o.betting_amount,
      })),
      total_order_count: orders.length,
      total_betting_amount: orders.reduce((sum, o) => sum + o.betting_amount, 0),
    };
  }

  private finish(issue: LiveIssue): void {
    const roomId = issue.room_id;
    const [player, banker] = this.nextHands.get(roomId) ?? dealHands();
    this.nextHands.delete(roomId);
    issue.draw_numbers = [player, banker];
    issue.status = "finished";
    const room = this.live.rooms.get(roomId);
    if (room) room.game_status = 0;
    const settled = this.live.settle(issue, winnersOf(player, banker));
    this.post(roomId, "issue.finished", {
      issue_number: issue.issue_number,
      lottery_game_id: room?.lottery_game_id,
      draw_numbers: issue.draw_numbers,
      settlements: settled.map((o) => ({
        uid: o.uid,
        order_id: o.order_id,
        betting_number: o.betting_number,
        betting_amount: o.betting_amount,
        winning_status: o.winning_status,
        winning_amount:
          o.winning_status === 2
            ? o.betting_amount + o.profit
            : o.winning_status === 3
              ? o.betting_amount
              : 0,
        amount_after_tax:
          o.winning_status === 2
            ? o.betting_amount + o.profit
            : o.winning_status === 3
              ? o.betting_amount
              : 0,
        rewards: {
          points: [{ points: Math.floor(o.betting_amount / 10) }],
          cashbacks: [{ amount: o.betting_amount * 0.005 }],
        },
      })),
    });
    for (const order of settled) {
      const bet = this.betTexts.get(order.order_id);
      this.betTexts.delete(order.order_id);
      this.post(roomId, "order.settled", [this.settlementOf(order)], bet);
    }
  }

  private settlementOf(o: LiveOrder) {
    return {
      order_id: o.order_id,
      betting_number: o.betting_number,
      betting_amount: o.betting_amount,
      winning_status: o.winning_status,
      winning_amount: o.winning_status === 2 ? o.betting_amount + o.profit : 0,
    };
  }

  terminate(roomId: string, reason: string, message?: string): void {
    this.stopAll();
    const issue = this.live.currentIssue(roomId);
    if (issue && issue.status !== "finished") issue.status = "terminated";
    this.post(roomId, "issue.terminated", { reason, ...(message ? { message } : {}) });
  }

  // ---- bets ----

  /** A text a member sent in a room's channel: a bet, "查" or "取消". */
  onStored(message: Message): void {
    if (message.channelType !== LIVE || !this.live.rooms.has(message.channelId)) return;
    const roomId = message.channelId;
    const uid = message.fromUid;
    let text = "";
    try {
      const content = JSON.parse(message.payloadText) as { type?: number; content?: unknown };
      if (content.type !== 1 || typeof content.content !== "string") return;
      text = content.content.trim();
    } catch {
      return;
    }
    // the other members see the text too
    this.deliverInside(roomId, message, uid);
    const bet: BetText = { message, text };
    const issue = this.live.currentIssue(roomId);
    if (text === "查") {
      const orders = issue ? this.live.pendingOrders(roomId, issue.issue_number, uid) : [];
      this.post(
        roomId,
        "order.checked",
        orders.map((o) => ({
          order_id: o.order_id,
          betting_number: o.betting_number,
          betting_odds: o.betting_odds,
          betting_amount: o.betting_amount,
        })),
        bet,
      );
      return;
    }
    if (text === "取消") {
      const order = issue?.status === "betting" ? this.live.cancelLatest(roomId, uid) : undefined;
      if (order) this.post(roomId, "order.canceled", { order_id: order.order_id }, bet);
      else this.post(roomId, "order.rejected", { reason: "没有可取消的注单" }, bet);
      return;
    }
    const parsed = this.live.parseBet(text);
    if (!parsed) return;
    if (this.live.mutedUntil(roomId, uid)) return;
    if (!issue || issue.status !== "betting") {
      this.post(roomId, "order.rejected", { reason: "当前不在投注时间" }, bet);
      return;
    }
    const room = this.live.rooms.get(roomId);
    const max =
      parsed.play.game_limit_options.options[0]?.per_wager_max_limit ?? room?.max_bet ?? 0;
    const amount = parsed.amount === "梭哈" || parsed.amount === "SH" ? max : Number(parsed.amount);
    const min = parsed.play.game_limit_options.options[0]?.unit_price_amount ?? room?.min_bet ?? 0;
    if (amount < min || amount > max) {
      this.post(roomId, "order.rejected", { reason: `金额需在 ${min} 到 ${max} 之间` }, bet);
      return;
    }
    const order = this.live.placeOrder(roomId, uid, parsed.play, amount);
    this.betTexts.set(order.order_id, bet);
    log.info("live order", { room: roomId, uid, order: order.order_id });
    this.post(
      roomId,
      "order.placed",
      { order_id: order.order_id, betting_number: order.betting_number, betting_amount: amount },
      bet,
    );
  }
}
