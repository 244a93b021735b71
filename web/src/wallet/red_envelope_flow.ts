// Sending and claiming: the payment call first, then (for sending) the red-envelope message
// into the conversation. Outcomes are values; the texts are those the dialogs show.

import { readAmount, type Amount } from "../lib/amount";
import { MessageRedPacket } from "../im/model/contents/basic";
import { DEFAULT_BLESSING } from "./red_envelope_detail";
import { sendRequest, type SendForm, type SendTarget } from "./red_envelope_send";
import type { RedEnvelope, RedEnvelopeClaim, SendRedEnvelopeBody } from "./wallet_api";
import { failureText } from "./wallet_fetch";
import { NotPosted, type Queued } from "./confirmed_post";
import type { EnvelopePost } from "./unposted_envelopes";

/** An envelope paid for whose message is not in the conversation yet. */
export interface PaidEnvelope {
  id: string;
  blessing: string;
}

export type SendOutcome =
  | { kind: "invalid" }
  | { kind: "sent" }
  | { kind: "failed"; error: string }
  /** The payment went through and the message did not: send `paid` again, never pay again. */
  | { kind: "unposted"; error: string; paid: PaidEnvelope };

/** What the dialog says when an envelope is paid but its message was not sent. */
export const UNPOSTED = "消息没有发出，请再发一次";

export interface SendDeps {
  sendRedEnvelope(body: SendRedEnvelopeBody): Promise<RedEnvelope>;
  /**
   * Sends the message into the conversation; resolves once the service has taken it, and tells
   * `queued` the send's numbers once it is on its way.
   */
  post(content: MessageRedPacket, queued: Queued): Promise<unknown>;
  /** Keeps the paid envelope until its message is posted (beyond the dialog's life). */
  keep(envelope: PaidEnvelope): void;
  /** Remembers the kept envelope's send under way, until the service answers it. */
  notePost?(id: string, post: EnvelopePost): void;
  /** Forgets a send of the kept envelope's message that the service refused. */
  forgetPost?(id: string, clientMsgNo: string): void;
  /** Forgets the kept envelope: its message is posted. */
  drop(id: string): void;
}

/**
 * Pays the envelope, keeps it, then posts its message and forgets it. With `paid` (an earlier
 * payment whose message did not go out, kept since) only the message of that envelope goes out
 * again: the money is already in it.
 */
export async function sendRedEnvelope(
  form: SendForm,
  target: SendTarget,
  deps: SendDeps,
  paid?: PaidEnvelope,
): Promise<SendOutcome> {
  let envelope = paid;
  if (!envelope) {
    const body = sendRequest(form, target);
    if (!body) return { kind: "invalid" };
    let answer: RedEnvelope;
    try {
      answer = await deps.sendRedEnvelope(body);
    } catch (error) {
      return { kind: "failed", error: failureText(error, "发送失败") };
    }
    const id = typeof answer?.id === "string" ? answer.id : String(answer?.id ?? "");
    if (!id) return { kind: "failed", error: "发送失败" };
    envelope = { id, blessing: form.blessing.trim() || DEFAULT_BLESSING };
    // kept before the message goes out: a closed dialog or an ended program does not lose it
    deps.keep(envelope);
  }
  const id = envelope.id;
  let sent: EnvelopePost | undefined;
  try {
    await deps.post(new MessageRedPacket(id, envelope.blessing), (post) => {
      sent = post;
      deps.notePost?.(id, post);
    });
  } catch (error) {
    // a refused send is no longer on its way: the envelope is offered again
    if (sent && error instanceof NotPosted) deps.forgetPost?.(id, sent.clientMsgNo);
    console.warn("[RedEnvelope] paid envelope not posted", envelope.id, error);
    return { kind: "unposted", error: UNPOSTED, paid: envelope };
  }
  deps.drop(envelope.id);
  return { kind: "sent" };
}

export type ClaimOutcome = { kind: "claimed"; amount: Amount } | { kind: "failed"; error: string };

export async function claimRedEnvelope(
  id: string,
  claim: (id: string) => Promise<RedEnvelopeClaim>,
): Promise<ClaimOutcome> {
  try {
    const answer = await claim(id);
    return { kind: "claimed", amount: readAmount(answer?.amount) };
  } catch (error) {
    return { kind: "failed", error: failureText(error, "领取失败") };
  }
}

export type LoadOutcome =
  { kind: "loaded"; envelope: RedEnvelope } | { kind: "failed"; error: string };

export async function loadRedEnvelope(
  id: string,
  get: (id: string) => Promise<RedEnvelope>,
): Promise<LoadOutcome> {
  if (!id) return { kind: "failed", error: "红包ID无效" };
  try {
    return { kind: "loaded", envelope: await get(id) };
  } catch (error) {
    return { kind: "failed", error: failureText(error, "加载失败") };
  }
}
