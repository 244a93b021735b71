// Opening a conversation reads its newest stored page at once, so that the store works while the
// conversation's screen is drawn; the view-model's first page then takes that answer.

import { RUZoz } from "../../core/ruzoz";
import { dataLayer } from "../../core/data_source_module";
import { Channel } from "../../im/model/channel";
import { CacheService } from "../../services/cache/cache_service";
import { conversationIdOf } from "../view_model/conversation_vm";
import { firstPageStart, openingState } from "../view_model/window_rules";

/** Starts the read of the first page when the conversation opens from the store (at its end). */
export function readAheadConversation(
  ref: { channelID: string; channelType: number },
  locateMessageSeq: number,
): void {
  if (locateMessageSeq > 0) return;
  const channel = new Channel(ref.channelID, ref.channelType);
  const pageSize = RUZoz.config.pageSizeOfMessage;
  const conversation = dataLayer().im.findConversation(channel);
  if (conversation) {
    const lastSeq = conversation.lastMessage?.messageSeq ?? 0;
    const state = openingState(conversation.unread, lastSeq, 0, pageSize);
    if (firstPageStart(0, state.fallbackStart) > 0) return;
  }
  CacheService.shared.readAheadMessages(conversationIdOf(channel), pageSize);
}
