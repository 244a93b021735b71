// Which message an acknowledgement names. Client sequences restart with every run and every
// message from the service carries its sender's, so the number alone names no message: only
// the signed-in user's own send, not yet numbered by the server, in the acknowledged send's
// channel, with that client sequence.

import type { Channel } from "./channel";
import type { Message } from "./message";
import { MessageStatus } from "./message_status";

/** What telling a send apart needs of a message (or of its wrap in a conversation). */
export interface SendState {
  /** The signed-in user wrote it. */
  readonly send: boolean;
  readonly messageSeq: number;
  readonly status: MessageStatus;
  readonly clientSeq: number | undefined;
}

/** The signed-in user's own send that the server has not numbered yet. */
export function isUnconfirmedSend(state: SendState): boolean {
  return state.send && state.messageSeq === 0 && state.status !== MessageStatus.Normal;
}

/**
 * Whether the acknowledgement of the send with `clientSeq` to `channel` names `state`, which
 * lies in `stateChannel`.
 */
export function isAcknowledgedSend(
  state: SendState,
  stateChannel: Channel,
  clientSeq: number,
  channel: Channel,
): boolean {
  return (
    clientSeq !== 0 &&
    state.clientSeq === clientSeq &&
    stateChannel.isEqual(channel) &&
    isUnconfirmedSend(state)
  );
}

/** A message's send state for the signed-in user `loginUID` ("" when nobody is signed in). */
export function sendStateOf(message: Message, loginUID: string): SendState {
  return {
    send: loginUID !== "" && message.fromUID === loginUID,
    messageSeq: message.messageSeq,
    status: message.status,
    clientSeq: message.clientSeq,
  };
}
