// What the row menu does: pin and mute through the channel settings (the information changes at
// once and is put back when the service refuses), and closing a conversation.

import { apiPath } from "../api/url";
import { APIError } from "../api/api_error";
import type { ChannelInfo } from "../im/managers/channel_info";
import { ChannelTypeGroup, ChannelTypePerson, type Channel } from "../im/model/channel";
import type { ConversationWrap } from "../data/conversation_wrap";

export type Toast = (type: "success" | "error", text: string) => void;

export interface RowActions {
  toggleTop(wrap: ConversationWrap): Promise<void>;
  toggleMute(wrap: ConversationWrap): Promise<void>;
  close(channel: Channel): Promise<void>;
}

export interface RowActionDeps {
  put(path: string, body: unknown): Promise<unknown>;
  notifyChannelInfo(info: ChannelInfo): void;
  /** The conversation provider's close: REST, the conversation manager, the store. */
  deleteConversation(channel: Channel): Promise<void>;
  toast: Toast;
}

export function errorText(error: unknown, fallback: string): string {
  if (error instanceof APIError && error.msg) return error.msg;
  return fallback;
}

function settingPath(channel: Channel): string | undefined {
  if (channel.channelType === ChannelTypeGroup) return apiPath`groups/${channel.channelID}/setting`;
  if (channel.channelType === ChannelTypePerson) return apiPath`users/${channel.channelID}/setting`;
  return undefined;
}

async function setFlag(
  deps: RowActionDeps,
  info: ChannelInfo,
  field: "top" | "mute",
  on: boolean,
): Promise<void> {
  const path = settingPath(info.channel);
  if (!path) return;
  const old = info[field];
  info[field] = on;
  deps.notifyChannelInfo(info);
  try {
    await deps.put(path, { [field]: on ? 1 : 0 });
  } catch (error) {
    info[field] = old;
    deps.notifyChannelInfo(info);
    deps.toast("error", errorText(error, "设置失败"));
  }
}

export function rowActions(deps: RowActionDeps): RowActions {
  return {
    async toggleTop(wrap) {
      const info = wrap.channelInfo;
      if (info) await setFlag(deps, info, "top", !info.top);
    },
    async toggleMute(wrap) {
      const info = wrap.channelInfo;
      if (info) await setFlag(deps, info, "mute", !info.mute);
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
