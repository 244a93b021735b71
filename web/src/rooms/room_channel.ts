// A room's IM channel: the room's id as channel id, of the live-room channel type.

import { ChannelTypeLive } from "../im/model/channel";
import type { Message } from "../im/model/message";

/** Whether the message is one of the room's channel (another channel's may share the id). */
export const isRoomChannel = (message: Message, roomId: string): boolean =>
  message.channel.channelID === roomId && message.channel.channelType === ChannelTypeLive;
