import type { MessageRow } from "../cache/records";

/** A sent text message as the store reads it back, for tests that stock a fake store. */
export function textMessageRow(
  fields: Pick<MessageRow, "id" | "conversation_id" | "sender_id" | "content" | "message_seq">,
): MessageRow {
  return {
    ...fields,
    sender_name: null,
    type: "text",
    image_url: null,
    local_path: null,
    thumb_path: null,
    media_status: null,
    created_at: 1,
    client_msg_no: null,
    status: 1,
    payload: null,
  };
}
