// The items of a row's menu and what each does.

import type { ConversationWrap } from "../data/conversation_wrap";
import type { Channel } from "../im/model/channel";
import type { RowActions } from "./row_actions";
import { isPinned } from "./sort";

export interface MenuItem {
  id: string;
  title: string;
  danger?: boolean;
  run(): void;
}

export function menuItems(
  wrap: ConversationWrap,
  actions: RowActions,
  onClearMessages: (channel: Channel) => void,
): (MenuItem | "separator")[] {
  const muted = !!wrap.channelInfo?.mute;
  const channel = wrap.channel;
  return [
    {
      id: "top",
      title: isPinned(wrap) ? "取消置顶" : "置顶",
      run: () => void actions.toggleTop(wrap),
    },
    {
      id: "mute",
      title: muted ? "关闭免打扰" : "开启免打扰",
      run: () => void actions.toggleMute(wrap),
    },
    { id: "close", title: "关闭聊天窗口", run: () => void actions.close(channel) },
    "separator",
    { id: "clear", title: "清空聊天记录", danger: true, run: () => onClearMessages(channel) },
    {
      id: "closeAndClear",
      title: "关闭窗口并清空聊天记录",
      danger: true,
      run: () => {
        void actions.close(channel);
        onClearMessages(channel);
      },
    },
  ];
}
