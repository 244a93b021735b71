// Whether the user's store already holds a kept envelope's message as the service numbered it:
// then the service took a send of it (its acknowledgement may have been lost with the link or
// the program), and the envelope is not offered again. A message counts when it is one of the
// envelope's own sends (by client message number) or any red-envelope message carrying its id.

import { isRecord, parseJSON } from "../lib/json";
import type { MessageRow } from "../services/cache/records";
import type { UnpostedEnvelope } from "./unposted_envelopes";

/** The newest stored messages of a conversation looked through. */
export const STORE_ROWS_CHECKED = 200;

export type StoredMessage = Pick<MessageRow, "client_msg_no" | "message_seq" | "payload">;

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

export function postedIn(rows: readonly StoredMessage[], envelope: UnpostedEnvelope): boolean {
  const sends = new Set((envelope.posts ?? []).map((p) => p.clientMsgNo));
  return rows.some(
    (row) =>
      (row.message_seq ?? 0) > 0 &&
      ((row.client_msg_no !== null && sends.has(row.client_msg_no)) ||
        carriesEnvelope(row.payload, envelope.id)),
  );
}
