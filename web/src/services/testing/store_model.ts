// An in-memory model of the per-user store's message writes, for tests that check which rows a
// flow of store calls leaves behind: the rows in their insertion order (the table's row order),
// each conversation's last message, and every call as it was made.

import type { SaveMessageInput } from "../cache/records";

export interface ModelRow {
  id: string;
  conversation_id: string;
  client_msg_no: string | null;
  message_seq: number | null;
  status: number;
  content: string;
  payload: string | null;
}

export interface ModelConversation {
  last_message_id: string;
  last_message_seq: number | null;
  updated_at: number;
}

export type StoreCall =
  | ["saveMessage", string, number]
  | ["updateMessageSeqByClientMsgNo", string, string, number]
  | ["updateMessageStatus", string, number]
  | ["revokeMessage", string, string, string];

function revokedPayload(payload: string | null, revoker: string): string {
  const base = payload ? (JSON.parse(payload) as Record<string, unknown>) : {};
  return JSON.stringify({ ...base, _revoke: true, _revoker: revoker });
}

export class StoreModel {
  readonly rows: ModelRow[] = [];
  readonly conversations = new Map<string, ModelConversation>();
  readonly calls: StoreCall[] = [];

  async saveMessage(m: SaveMessageInput): Promise<void> {
    this.calls.push(["saveMessage", m.id, m.status]);
    const number = m.client_msg_no;
    if (number) {
      const other = this.rows.findIndex((r) => r.client_msg_no === number && r.id !== m.id);
      if (other >= 0) this.rows.splice(other, 1);
    }
    const row = this.rows.find((r) => r.id === m.id);
    if (row) {
      row.content = m.content;
      if ((m.message_seq ?? 0) > 0) row.message_seq = m.message_seq;
      row.status = m.status;
      row.payload = m.payload ?? row.payload;
    } else {
      this.rows.push({
        id: m.id,
        conversation_id: m.conversation_id,
        client_msg_no: m.client_msg_no,
        message_seq: m.message_seq,
        status: m.status,
        content: m.content,
        payload: m.payload,
      });
    }
    const before = this.conversations.get(m.conversation_id);
    if (!before || m.created_at >= before.updated_at)
      this.conversations.set(m.conversation_id, {
        last_message_id: m.id,
        last_message_seq: m.message_seq,
        updated_at: m.created_at,
      });
  }

  async updateMessageSeqByClientMsgNo(
    clientMsgNo: string,
    messageId: string,
    messageSeq: number,
  ): Promise<void> {
    this.calls.push(["updateMessageSeqByClientMsgNo", clientMsgNo, messageId, messageSeq]);
    if (!clientMsgNo) return;
    for (const row of this.rows) {
      if (row.client_msg_no !== clientMsgNo) continue;
      row.id = messageId;
      row.message_seq = messageSeq;
      row.status = 1;
    }
  }

  async updateMessageStatus(messageId: string, status: number): Promise<void> {
    this.calls.push(["updateMessageStatus", messageId, status]);
    for (const row of this.rows) if (row.id === messageId) row.status = status;
  }

  async revokeMessage(conversationId: string, messageId: string, revoker: string): Promise<void> {
    this.calls.push(["revokeMessage", conversationId, messageId, revoker]);
    for (const row of this.rows)
      if (row.id === messageId && row.conversation_id === conversationId)
        row.payload = revokedPayload(row.payload, revoker);
  }

  async cleanupEphemeralGameMessages(): Promise<number> {
    return 0;
  }

  async evictImageCache(): Promise<number> {
    return 0;
  }

  async markStaleSendingFailed(): Promise<number> {
    return 0;
  }
}
