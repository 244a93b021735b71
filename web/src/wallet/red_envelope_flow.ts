// Sending and claiming: the payment call first, then (for sending) the red-envelope message
// into the conversation. Outcomes are values; the texts are those the dialogs show.

import { MessageRedPacket } from "../im/model/contents/basic";
import { DEFAULT_BLESSING } from "./red_envelope_detail";
import { sendRequest, type SendForm, type SendTarget } from "./red_envelope_send";
import type { RedEnvelope, RedEnvelopeClaim, SendRedEnvelopeBody } from "./wallet_api";
import { failureText } from "./wallet_fetch";

export type SendOutcome =
  { kind: "invalid" } | { kind: "sent" } | { kind: "failed"; error: string };

export interface SendDeps {
  sendRedEnvelope(body: SendRedEnvelopeBody): Promise<RedEnvelope>;
  /** Sends the message into the conversation through the IM client. */
  post(content: MessageRedPacket): Promise<unknown>;
}

export async function sendRedEnvelope(
  form: SendForm,
  target: SendTarget,
  deps: SendDeps,
): Promise<SendOutcome> {
  const body = sendRequest(form, target);
  if (!body) return { kind: "invalid" };
  let envelope: RedEnvelope;
  try {
    envelope = await deps.sendRedEnvelope(body);
  } catch (error) {
    return { kind: "failed", error: failureText(error, "发送失败") };
  }
  const id = typeof envelope?.id === "string" ? envelope.id : String(envelope?.id ?? "");
  if (!id) return { kind: "failed", error: "发送失败" };
  try {
    await deps.post(new MessageRedPacket(id, form.blessing.trim() || DEFAULT_BLESSING));
  } catch (error) {
    return { kind: "failed", error: failureText(error, "发送失败") };
  }
  return { kind: "sent" };
}

export type ClaimOutcome = { kind: "claimed"; amount: number } | { kind: "failed"; error: string };

export async function claimRedEnvelope(
  id: string,
  claim: (id: string) => Promise<RedEnvelopeClaim>,
): Promise<ClaimOutcome> {
  try {
    const answer = await claim(id);
    return { kind: "claimed", amount: Number(answer?.amount ?? 0) };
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
