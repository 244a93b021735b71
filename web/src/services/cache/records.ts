// The records the per-user store and the media cache take and give. Their keys are the store's
// own (snake_case) in both directions.

/** One message as the store saves it; an absent (null) optional keeps the stored value. */
export interface SaveMessageInput {
  id: string;
  conversation_id: string;
  sender_id: string;
  sender_name: string | null;
  content: string;
  msg_type: string;
  image_url: string | null;
  local_path: string | null;
  thumb_path: string | null;
  media_status: string | null;
  payload: string | null;
  /** Seconds since the epoch. */
  created_at: number;
  client_msg_no: string | null;
  message_seq: number | null;
  /** 0 sending, 1 sent, 2 failed. */
  status: number;
}

export interface SaveConversationInput {
  id: string;
  channel_id: string;
  channel_type: number;
  last_message_id: string | null;
  last_message_seq: number | null;
  last_message_content: string | null;
  last_message_timestamp: number | null;
  last_message_from_uid: string | null;
  last_message_type: number | null;
  unread_count: number;
  updated_at: number;
}

export interface SaveChannelInfoInput {
  channel_id: string;
  channel_type: number;
  title: string;
  logo: string;
  org_data: string;
  updated_at: number;
}

export interface MessageRow {
  id: string;
  conversation_id: string;
  sender_id: string;
  sender_name: string | null;
  content: string;
  type: string;
  image_url: string | null;
  local_path: string | null;
  thumb_path: string | null;
  media_status: string | null;
  created_at: number;
  client_msg_no: string | null;
  message_seq: number | null;
  status: number;
  payload: string | null;
}

export type ConversationRow = SaveConversationInput;
export type ChannelInfoRow = SaveChannelInfoInput;

export interface LocalImagePaths {
  local_path: string;
  thumb_path: string;
}

export interface MediaPathEntry {
  id: string;
  local_path: string | null;
  thumb_path: string | null;
  media_status: string | null;
}

/** A saved message as the sync manager announces it: the row without its payload. */
export type CachedMessage = Omit<MessageRow, "payload">;

/** Store status values. */
export const StoreStatus = {
  sending: 0,
  sent: 1,
  failed: 2,
} as const;
