// A room's IM channel: the room's id as channel id, of the live-room channel type.

import { PullMode } from "../im/chat/sync_options";
import { ChannelTypeLive } from "../im/model/channel";
import type { Message } from "../im/model/message";
import type { FirstLoadOptions } from "../services/datasource/conversation_provider";

/** Whether the message is one of the room's channel (another channel's may share the id). */
export const isRoomChannel = (message: Message, roomId: string): boolean =>
  message.channel.channelID === roomId && message.channel.channelType === ChannelTypeLive;

/**
 * How a room's chat loads its first page: the newest `limit` messages (pull down from 0; pull up
 * from 0 is the room's oldest), and behind a stored page the newest messages after it.
 */
export const roomFirstLoad = (limit: number): FirstLoadOptions => ({
  limit,
  pullMode: PullMode.Down,
  catchUp: "newest",
});
