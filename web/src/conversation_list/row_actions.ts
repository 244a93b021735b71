// What the row menu does: pin and mute through the channel settings updater (the information
// changes at once and is put back when the service refuses), and closing a conversation.

import { APIError } from "../api/api_error";
import type { ChannelSettingManager } from "../channel_settings";
import type { Channel } from "../im/model/channel";
import type { ConversationWrap } from "../data/conversation_wrap";
import { isPinned } from "./sort";

export type Toast = (type: "success" | "error", text: string) => void;

export interface RowActions {
  toggleTop(wrap: ConversationWrap): Promise<void>;
  toggleMute(wrap: ConversationWrap): Promise<void>;
  close(channel: Channel): Promise<void>;
}

export interface RowActionDeps {
  settings: Pick<ChannelSettingManager, "top" | "mute">;
  /** The conversation provider's close: REST, the conversation manager, the store. */
  deleteConversation(channel: Channel): Promise<void>;
  toast: Toast;
}

export function errorText(error: unknown, fallback: string): string {
  if (error instanceof APIError && error.msg) return error.msg;
  return fallback;
}

export function rowActions(deps: RowActionDeps): RowActions {
  return {
    async toggleTop(wrap) {
      // the same reading as the menu's label: the channel's information, else the extra's `top`
      if (wrap.channelInfo) await deps.settings.top(!isPinned(wrap), wrap.channel);
    },
    async toggleMute(wrap) {
      const info = wrap.channelInfo;
      if (info) await deps.settings.mute(!info.mute, wrap.channel);
    },
    async close(channel) {
      try {
        await deps.deleteConversation(channel);
      } catch (error) {
        deps.toast("error", errorText(error, "删除会话失败"));
      }
    },
  };
}
