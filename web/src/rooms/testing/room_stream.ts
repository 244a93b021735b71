// A room's messages as the IM client hands them to the rooms, for tests and benchmarks: the
// members' texts and the host's game messages (a round's issue messages, the answer to a bet
// quoting it, the settlements), numbered as the room's channel numbers them; and a page port
// that delivers them to whoever listens.

import { ChannelTypeLive, Channel } from "../../im/model/channel";
import { MessageGame, MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { Reply } from "../../im/model/message_content";
import type { RoomPort } from "../room_port.page";

/** The host's answer to a bet, as the round's order tables and settlements carry it. */
export interface Order {
  uid: string;
  order_id: string;
  betting_number: string[];
  betting_amount: number;
}

/** What the game gives back for a bet in this stream: it wins, at 1.95 times the stake. */
const WIN = { winning_status: 2, payout: 1.95 } as const;

export class RoomStream {
  readonly host: string;
  private seq = 0;

  /** `clock` gives the time (seconds) of the message of a sequence number. */
  constructor(
    readonly room: string,
    private readonly clock: (seq: number) => number = () => 1_765_800_000,
  ) {
    this.host = `host-${room}`;
  }

  /** The room's next message. */
  message(from: string, content: Message["content"]): Message {
    const m = new Message();
    this.seq += 1;
    m.content = content;
    m.fromUID = from;
    m.messageSeq = this.seq;
    m.messageID = `m${this.seq}`;
    m.clientMsgNo = `c${this.seq}`;
    m.timestamp = this.clock(this.seq);
    m.channel = new Channel(this.room, ChannelTypeLive);
    return m;
  }

  text(from: string, text: string): Message {
    return this.message(from, new MessageText(text));
  }

  /** A game message of the host's, answering `replyTo` (quoting it) when given. */
  game(action: string, data?: unknown, replyTo?: Message): Message {
    const g = new MessageGame();
    g.action = action;
    g.data = data;
    if (replyTo) {
      g.reply = Object.assign(new Reply(), {
        messageID: replyTo.messageID,
        fromUID: replyTo.fromUID,
        content: replyTo.content,
      });
    }
    return this.message(this.host, g);
  }

  // --- a round: opening, countdowns, stopping and checkout, drawing, the result, settlements ---

  opening(issue: string): Message {
    return this.game("issue.opening", { issue_number: issue, lottery_game_id: gameOf(issue) });
  }

  countdown(issue: string, phase: "betting" | "stopping", remaining: number): Message {
    return this.game("issue.countdown", {
      issue_number: issue,
      phase,
      remaining_seconds: remaining,
    });
  }

  /** `issue.stopping` or `issue.checkout`: the round's order table. */
  orderTable(
    action: "issue.stopping" | "issue.checkout",
    issue: string,
    orders: readonly Order[],
  ): Message {
    return this.game(action, {
      issue_number: issue,
      orders,
      total_order_count: orders.length,
      total_betting_amount: orders.reduce((sum, o) => sum + o.betting_amount, 0),
    });
  }

  drawing(issue: string): Message {
    return this.game("issue.drawing", { issue_number: issue });
  }

  /** The result, with a settlement for every order (what the settlement table reads of it). */
  finished(issue: string, hands: readonly string[], orders: readonly Order[]): Message {
    return this.game("issue.finished", {
      issue_number: issue,
      lottery_game_id: gameOf(issue),
      draw_numbers: hands,
      settlements: orders.map((o) => ({
        ...o,
        amount_after_tax: o.betting_amount * WIN.payout,
        rewards: { points: [{ points: 1 }], cashbacks: [{ amount: 0.5 }] },
      })),
    });
  }

  /** The host's answer to the bet `bet`: its order. */
  placed(order: Order, bet: Message): Message {
    const { order_id, betting_number, betting_amount } = order;
    return this.game("order.placed", { order_id, betting_number, betting_amount }, bet);
  }

  /** The settlement of the order of the bet `bet`, answering it. */
  settled(order: Order, bet: Message): Message {
    const { order_id, betting_number, betting_amount } = order;
    return this.game(
      "order.settled",
      [
        {
          order_id,
          betting_number,
          betting_amount,
          winning_status: WIN.winning_status,
          winning_amount: betting_amount * WIN.payout,
        },
      ],
      bet,
    );
  }
}

/** The game of an issue number ("Bacc01-20261215-1-7" is Bacc01's). */
const gameOf = (issue: string) => issue.slice(0, issue.indexOf("-"));

/** A page port whose messages are the ones `deliver` hands it; the rest answers nothing. */
export interface FakeRoomPort extends RoomPort {
  deliver(message: Message): void;
}

export function fakeRoomPort(
  self: { uid: string; name: string },
  overrides: Partial<RoomPort> = {},
): FakeRoomPort {
  const listeners = new Set<(m: Message) => void>();
  return {
    selfUid: () => self.uid,
    selfName: () => self.name,
    onMessage: (l) => (listeners.add(l), () => listeners.delete(l)),
    onCommand: () => () => {},
    onChannelInfo: () => () => {},
    onSendAck: () => () => {},
    personTitle: () => undefined,
    hasPersonInfo: () => true,
    fetchPersonInfo: () => {},
    sendText: async () => undefined,
    firstPage: async () => [],
    toast: () => {},
    onWindowClose: () => () => {},
    ...overrides,
    // a listener that leaves while the message is handed round does not stop the others
    deliver: (m) => [...listeners].forEach((l) => l(m)),
  };
}
