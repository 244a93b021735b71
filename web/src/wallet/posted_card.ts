// Whether a kept envelope's card is in its conversation as the service numbered it: then the
// service took a send of it (its acknowledgement may have been lost with the link or the
// program), and the envelope is not offered again. A message counts when the user sent it and
// it is one of the envelope's own sends (by client message number) or any red-envelope message
// carrying its id: a member's card with the id (echoed or guessed) is no post of the user's.
// Looked for in the user's store, and, for an envelope with a send whose answer never came, in
// the service's pages of the channel (a conversation opened at an unread message shows the
// service's page without storing it): from the newest back to the envelope's payment, as the
// card cannot be older, and no further than a few pages.

import { MessageRedPacket } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import { isRecord, parseJSON } from "../lib/json";
import type { MessageRow } from "../services/cache/records";
import type { UnpostedEnvelope } from "./unposted_envelopes";

/** The stored messages of a conversation read at once, the newest first. */
export const STORE_ROWS_CHECKED = 200;
/** The messages of the channel asked of the service at once. */
export const SERVICE_PAGE_CHECKED = 100;
/** Pages of each looked through at most, while they hold only messages newer than the payment. */
export const PAGES_CHECKED = 10;
/** How far the service's clock, or the store's times, may stand behind this device's. */
const CLOCK_LEEWAY_MS = 3600_000;

export type StoredMessage = Pick<
  MessageRow,
  "sender_id" | "client_msg_no" | "message_seq" | "payload"
> &
  Partial<Pick<MessageRow, "created_at">>;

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
  /** The conversation's stored rows from the `offset`-th newest on. */
  storedRows(offset: number): Promise<readonly StoredMessage[]>;
  /** A page of the channel's messages below sequence `below` (0: the newest). */
  servicePage(below: number): Promise<readonly Message[]>;
}

/** Whether a page whose oldest message is of `seconds` may be followed by older cards. */
const newerThanPayment = (seconds: number | undefined, paidAt: number) =>
  paidAt <= 0 || seconds === undefined || seconds * 1000 >= paidAt - CLOCK_LEEWAY_MS;

async function postedInStore(
  envelope: UnpostedEnvelope,
  uid: string,
  sources: PostedCardSources,
  paidAt: number,
): Promise<boolean> {
  let offset = 0;
  for (let pages = 0; pages < PAGES_CHECKED; pages++) {
    const rows = await sources.storedRows(offset).catch(() => []);
    if (postedIn(rows, envelope, uid)) return true;
    if (rows.length < STORE_ROWS_CHECKED) return false;
    if (!newerThanPayment(Math.min(...rows.map((r) => r.created_at ?? Infinity)), paidAt)) {
      return false;
    }
    offset += rows.length;
  }
  return false;
}

async function postedOnService(
  envelope: UnpostedEnvelope,
  uid: string,
  sources: PostedCardSources,
  paidAt: number,
): Promise<boolean> {
  let below = 0;
  for (let pages = 0; pages < PAGES_CHECKED; pages++) {
    const page = await sources.servicePage(below).catch(() => []);
    if (postedAmong(page, envelope, uid)) return true;
    const oldest = page.reduce<Message | undefined>(
      (low, m) => (m.messageSeq > 0 && (!low || m.messageSeq < low.messageSeq) ? m : low),
      undefined,
    );
    // nothing below what was asked: the channel has no older message
    if (!oldest || oldest.messageSeq <= 1 || (below > 0 && oldest.messageSeq >= below)) {
      return false;
    }
    if (!newerThanPayment(oldest.timestamp, paidAt)) return false;
    below = oldest.messageSeq;
  }
  return false;
}

/**
 * Whether the user `uid` posted the envelope's card in the conversation: the store first; the
 * service only for an envelope with a send whose answer never came (one that was refused is
 * forgotten, and a card never sent cannot be there but from another device, which the
 * service's claims tell). Each is read back to `paidAt` (ms since the epoch; 0: unknown).
 */
export async function cardPosted(
  envelope: UnpostedEnvelope,
  uid: string,
  sources: PostedCardSources,
  paidAt = 0,
): Promise<boolean> {
  if (await postedInStore(envelope, uid, sources, paidAt)) return true;
  if (!envelope.posts?.length) return false;
  return postedOnService(envelope, uid, sources, paidAt);
}
