// Whether a kept envelope's card is in its conversation as the service numbered it: then the
// service took a send of it (its acknowledgement may have been lost with the link or the
// program), and the envelope is not offered again. A message counts when the user sent it and
// it is one of the envelope's own sends (by client message number) or any red-envelope message
// carrying its id: a member's card with the id (echoed or guessed) is no post of the user's.
// Looked for in the user's store, and, for an envelope with a send whose answer never came, in
// the service's newest page of the channel (a conversation opened at an unread message shows
// the service's page without storing it).

import { MessageRedPacket } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import { isRecord, parseJSON } from "../lib/json";
import type { MessageRow } from "../services/cache/records";
import type { UnpostedEnvelope } from "./unposted_envelopes";

/** The newest stored messages of a conversation looked through. */
export const STORE_ROWS_CHECKED = 200;
/** The newest messages of the channel asked of the service. */
export const SERVICE_PAGE_CHECKED = 100;

export type StoredMessage = Pick<
  MessageRow,
  "sender_id" | "client_msg_no" | "message_seq" | "payload"
>;

const RED_PACKET = 9;
/** Payloads longer than this are no red-envelope message. */
const MAX_PAYLOAD = 4096;

function carriesEnvelope(payload: string | null, id: string): boolean {
  if (!payload || payload.length > MAX_PAYLOAD || !payload.includes(id)) return false;
  const parsed = parseJSON(payload);
  if (!parsed.ok || !isRecord(parsed.value)) return false;
  const content = parsed.value;
  if (content.type !== RED_PACKET) return false;
  // read as the card reads it: `redpacket_no` when present, else the older `red_packet_id`
  const no = "redpacket_no" in content ? content.redpacket_no : content.red_packet_id;
  return no === id;
}

const sendsOf = (envelope: UnpostedEnvelope) =>
  new Set((envelope.posts ?? []).map((p) => p.clientMsgNo));

/** Among the store's rows of the conversation, sent by `uid`. */
export function postedIn(
  rows: readonly StoredMessage[],
  envelope: UnpostedEnvelope,
  uid: string,
): boolean {
  const sends = sendsOf(envelope);
  return rows.some(
    (row) =>
      !!uid &&
      row.sender_id === uid &&
      (row.message_seq ?? 0) > 0 &&
      ((row.client_msg_no !== null && sends.has(row.client_msg_no)) ||
        carriesEnvelope(row.payload, envelope.id)),
  );
}

/** Among messages the service gave for the channel, sent by `uid`. */
export function postedAmong(
  messages: readonly Message[],
  envelope: UnpostedEnvelope,
  uid: string,
): boolean {
  const sends = sendsOf(envelope);
  return messages.some(
    (m) =>
      !!uid &&
      m.fromUID === uid &&
      m.messageSeq > 0 &&
      !m.isDeleted &&
      (sends.has(m.clientMsgNo) ||
        (m.content instanceof MessageRedPacket && m.content.redpacketNo === envelope.id)),
  );
}

export interface PostedCardSources {
  storedRows(): Promise<readonly StoredMessage[]>;
  servicePage(): Promise<readonly Message[]>;
}

/**
 * Whether the user `uid` posted the envelope's card in the conversation: the store first; the
 * service only for an envelope with a send whose answer never came (one that was refused is
 * forgotten, and a card never sent cannot be there but from another device, which the
 * service's claims tell).
 */
export async function cardPosted(
  envelope: UnpostedEnvelope,
  uid: string,
  sources: PostedCardSources,
): Promise<boolean> {
  if (postedIn(await sources.storedRows().catch(() => []), envelope, uid)) return true;
  if (!envelope.posts?.length) return false;
  return postedAmong(await sources.servicePage().catch(() => []), envelope, uid);
}
