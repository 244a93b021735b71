// Watches every message the IM client hands out for the cards of kept envelopes, wherever they
// were sent from (the send dialog, the chat's resend of a failed card, a forward): a send of
// one is remembered with the envelope while it is on its way; the service's acknowledgement of
// it drops the envelope when it took it and forgets the send when it refused it. A card of the
// user's the service delivers (sent from another device) is in the conversation too; a
// member's card carrying the id (echoed, or guessed) is not the user's post and leaves it.

import { MessageRedPacket } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import { ACK_SUCCESS, type SendAck } from "./confirmed_post";
import type { SendTarget } from "./red_envelope_send";
import type { UnpostedEnvelopes } from "./unposted_envelopes";

/** Sends awaiting their acknowledgement remembered at most (the oldest go first). */
export const MAX_WATCHED_SENDS = 100;

interface WatchedSend {
  target: SendTarget;
  id: string;
  clientMsgNo: string;
}

export class EnvelopePostWatch {
  private readonly sends = new Map<number, WatchedSend>();

  constructor(
    private readonly kept: UnpostedEnvelopes,
    private readonly uid: () => string,
  ) {}

  onMessage(message: Message): void {
    const content = message.content;
    if (!(content instanceof MessageRedPacket) || !content.redpacketNo) return;
    const id = content.redpacketNo;
    const target = {
      channelId: message.channel.channelID,
      channelType: message.channel.channelType,
    };
    const uid = this.uid();
    if (!uid || message.fromUID !== uid || !this.kept.get(target, id)) return;
    if (message.messageID && message.messageSeq > 0) {
      // the user's card numbered by the service: it is in the conversation
      this.kept.drop(target, id);
      return;
    }
    const seq = message.clientSeq ?? 0;
    if (seq <= 0 || !message.clientMsgNo) return;
    this.sends.delete(seq);
    this.sends.set(seq, { target, id, clientMsgNo: message.clientMsgNo });
    for (const oldest of this.sends.keys()) {
      if (this.sends.size <= MAX_WATCHED_SENDS) break;
      this.sends.delete(oldest);
    }
    this.kept.notePost(target, id, { clientSeq: seq, clientMsgNo: message.clientMsgNo });
  }

  onAck(ack: SendAck): void {
    const send = this.sends.get(ack.clientSeq);
    if (!send) return;
    this.sends.delete(ack.clientSeq);
    if (ack.reasonCode === ACK_SUCCESS) this.kept.drop(send.target, send.id);
    else this.kept.forgetPost(send.target, send.id, send.clientMsgNo);
  }
}
