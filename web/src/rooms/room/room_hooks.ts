// The room's hooks over the IM client: member commands, game messages of the room, and the
// current issue, countdown, stakes and wallet balance built from them.

import { useEffect, useReducer, useRef, useState } from "react";
import { isRecord } from "../../lib/json";
import { MessageContentType } from "../../im/model/content_type";
import { CMDContent, MessageGame } from "../../im/model/contents/basic";
import type { Message } from "../../im/model/message";
import { amountOf, type Amount } from "../../lib/amount";
import { walletApi } from "../../wallet";
import type { PlayConfig } from "../game/plays";
import {
  COUNTDOWN_ACTIONS,
  countdownOnMessage,
  countdownTick,
  emptyStakes,
  noCountdown,
  stakeCanceled,
  stakePlaced,
  type RoundStakes,
} from "../game/round_stakes";
import { isRoomChannel } from "../room_channel";
import { roomPort } from "../room_port.page";

export const ROOM_COMMANDS = new Set([
  "memberEntered",
  "memberLeft",
  "memberMuted",
  "memberUnmuted",
  "memberBanned",
  "memberUnbanned",
  "memberKicked",
  "memberPromoted",
  "memberDemoted",
  "ownerTransferred",
]);

export type RoomCommandHandler = (
  cmd: string,
  param: Record<string, unknown>,
  message: Message,
) => void;

/** The room command of a message, when it is one for the room. */
export function roomCommandOf(
  message: Message,
  roomId: string,
): { cmd: string; param: Record<string, unknown> } | undefined {
  const content = message.content;
  if (!(content instanceof CMDContent)) return undefined;
  if (!isRoomChannel(message, roomId)) return undefined;
  if (!ROOM_COMMANDS.has(content.cmd)) return undefined;
  return { cmd: content.cmd, param: isRecord(content.param) ? content.param : {} };
}

export function useRoomCMD(roomId: string | undefined, handler: RoomCommandHandler): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!roomId) return;
    return roomPort().onCommand((message) => {
      const command = roomCommandOf(message, roomId);
      if (!command) return;
      try {
        latest.current(command.cmd, command.param, message);
      } catch (error) {
        console.error("[useRoomCMD] handler threw", error);
      }
    });
  }, [roomId]);
}

export interface GameEvent {
  action: string;
  data: Record<string, unknown>;
  message: Message;
}

export function gameEventOf(message: Message, roomId: string): GameEvent | undefined {
  if (!isRoomChannel(message, roomId) || message.contentType !== MessageContentType.game)
    return undefined;
  const content = message.content;
  if (!(content instanceof MessageGame)) return undefined;
  return { action: content.action, data: isRecord(content.data) ? content.data : {}, message };
}

/** Calls `handler` for each game message of the room. */
export function useRoomGame(roomId: string | undefined, handler: (event: GameEvent) => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    if (!roomId) return;
    return roomPort().onMessage((message) => {
      const event = gameEventOf(message, roomId);
      if (event) latest.current(event);
    });
  }, [roomId]);
}

export function useNow(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(id);
  }, []);
  return now;
}

export function useCurrentIssue(roomId: string): string | undefined {
  const [issue, setIssue] = useState<{ room: string; number: string }>();
  useRoomGame(roomId, ({ action, data }) => {
    if (action === "issue.opening" || action === "issue.drawing" || action === "issue.finished") {
      if (typeof data.issue_number === "string")
        setIssue({ room: roomId, number: data.issue_number });
    }
  });
  return issue?.room === roomId ? issue.number : undefined;
}

export function useGameCountdown(roomId: string) {
  const [state, dispatch] = useReducer(
    (
      s: { room: string; c: ReturnType<typeof noCountdown> },
      a: { room: string; event?: GameEvent },
    ) => {
      const base = s.room === a.room ? s.c : noCountdown();
      const c = a.event
        ? countdownOnMessage(base, a.event.action, a.event.data)
        : countdownTick(base);
      // the room's other game messages (its bets' answers) leave the countdown as it was, and
      // the panel unrendered
      return c === s.c && s.room === a.room ? s : { room: a.room, c };
    },
    { room: roomId, c: noCountdown() },
  );
  // the bets' answers and settlements, most of a busy room's game messages, render nothing here
  useRoomGame(roomId, (event) => {
    if (COUNTDOWN_ACTIONS.has(event.action)) dispatch({ room: roomId, event });
  });
  useEffect(() => {
    const id = setInterval(() => dispatch({ room: roomId }), 1000);
    return () => clearInterval(id);
  }, [roomId]);
  return state.room === roomId ? state.c.shown : undefined;
}

const fromSelf = (event: GameEvent) => {
  const self = roomPort().selfUid();
  return !!self && event.message.content.reply?.fromUID === self;
};

export function useBetAmounts(roomId: string, plays: readonly PlayConfig[]): RoundStakes {
  const [stakes, setStakes] = useState<{ room: string; s: RoundStakes }>({
    room: roomId,
    s: emptyStakes(),
  });
  useRoomGame(roomId, (event) => {
    const { action } = event;
    const clears = action === "issue.opening" || action === "issue.finished";
    const placed = action === "order.placed" && fromSelf(event);
    // other users' orders and the settlements leave the stakes and the panel as they are
    if (!clears && !placed && action !== "order.canceled") return;
    setStakes((prev) => {
      const s = prev.room === roomId ? prev.s : emptyStakes();
      if (clears) return { room: roomId, s: emptyStakes() };
      if (placed) return { room: roomId, s: stakePlaced(s, plays, event.data) };
      const canceled = stakeCanceled(s, event.data.order_id);
      return canceled === prev.s ? prev : { room: roomId, s: canceled };
    });
  });
  return stakes.room === roomId ? stakes.s : emptyStakes();
}

/**
 * The CNY wallet's balance (else the first wallet's) in a `getWallets` answer; none when the
 * answer is no list of wallets or that wallet's balance is no amount (the balance is unknown).
 */
export function balanceOf(answer: unknown): Amount | undefined {
  if (!Array.isArray(answer)) return undefined;
  const wallets = answer.filter(isRecord);
  const cny = wallets.find((w) => isRecord(w.currency) && w.currency.shortName === "CNY");
  return amountOf((cny ?? wallets[0])?.balance);
}

export function useWalletBalance(roomId: string): Amount | undefined {
  const [balance, setBalance] = useState<Amount>();
  const reload = useRef(() => {});
  useEffect(() => {
    let alive = true;
    reload.current = () => {
      walletApi.getWallets().then(
        (wallets: unknown) => {
          const value = balanceOf(wallets);
          if (alive && value !== undefined) setBalance(value);
        },
        (error: unknown) => console.warn("[useWalletBalance]", error),
      );
    };
    reload.current();
    const id = setInterval(() => reload.current(), 30_000);
    return () => {
      alive = false;
      clearInterval(id);
    };
  }, [roomId]);
  useRoomGame(roomId, (event) => {
    if (
      (event.action === "order.placed" && fromSelf(event)) ||
      event.action === "order.canceled" ||
      event.action === "issue.finished"
    ) {
      reload.current();
    }
  });
  return balance;
}

/** Writes every message of the room and every send acknowledgement to the console. */
export function useRoomDiagnostics(roomId: string): void {
  useEffect(() => {
    const port = roomPort();
    const offMessages = port.onMessage((message) => {
      if (!isRoomChannel(message, roomId)) return;
      const reply = message.content.reply?.fromUID;
      const game = gameEventOf(message, roomId);
      if (game) {
        if (game.action === "issue.countdown" || game.action === "issue.drawing") return;
        console.log(
          "[LivePanel] game",
          game.action,
          message.fromUID,
          message.messageSeq,
          reply,
          game.data,
        );
      } else {
        console.log(
          "[LivePanel] message",
          message.contentType,
          message.fromUID,
          message.messageSeq,
          message.content.conversationDigest,
        );
      }
    });
    const offAcks = port.onSendAck((ack) =>
      console.log(
        "[LivePanel] sendack",
        ack.clientSeq,
        ack.messageID,
        ack.messageSeq,
        ack.reasonCode,
        new Date().toISOString(),
      ),
    );
    return () => {
      offMessages();
      offAcks();
    };
  }, [roomId]);
}
