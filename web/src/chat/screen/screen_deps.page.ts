// The page's own services for the conversation screen (the main window's singletons).

import type { ReactNode } from "react";
import { EndpointID } from "../../core/endpoint_manager";
import { RUZoz } from "../../core/ruzoz";
import { REDAD } from "../../im/client";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { ConversationAction, ConversationExtra } from "../../im/managers/conversation";
import { requestChannelInfo } from "../../data/channel_info_queue";
import { convertFileSrc } from "../../native/index";
import { dataLayer } from "../../core/data_source_module";
import { pickConversations } from "../../pickers";
import { safeLinkHref } from "../cells/links/safe_links";
import { baseView } from "./base_view.page";
import type { ScreenDeps } from "./conversation_screen";
import { pageConversationVMDeps } from "./vm_deps.page";

function person(uid: string): Channel {
  return new Channel(uid, ChannelTypePerson);
}

export function pageScreenDeps(): ScreenDeps {
  const client = REDAD.shared();
  const channels = client.channelManager;
  return {
    vm: pageConversationVMDeps(),
    selfUid: () => RUZoz.loginInfo.uid ?? "",
    personInfo: (uid) => channels.getChannelInfo(person(uid)),
    channelInfo: (channel) => channels.getChannelInfo(channel),
    requestPersonInfo: (uid) => requestChannelInfo(person(uid)),
    onChannelInfo: (listener) => {
      channels.addListener(listener);
      return () => channels.removeListener(listener);
    },
    avatarURL: (uid) => RUZoz.shared.avatarUser(uid),
    localFileURL: (path) => convertFileSrc(path),
    imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
    openExternal: (url) => {
      // only http(s) and ftp, in a window of its own, never in the application's web view
      const href = safeLinkHref(url);
      if (href) globalThis.open?.(href, "_blank", "noopener,noreferrer");
    },
    openUserCard: (uid, origin, vercode) => baseView()?.showUserInfo(uid, origin, vercode),
    pickConversations: () => pickConversations({ title: "转发" }),
    addReceiptMessages: (channel, messages) =>
      client.receiptManager.addReceiptMessages(channel, messages),
    notifyConversationUpdate: (conversation) =>
      client.conversationManager.notifyConversationListeners(
        conversation,
        ConversationAction.update,
      ),
    postConversationExtra: async (channel, extra) => {
      const record = new ConversationExtra(channel);
      record.browseTo = extra.browse_to;
      record.keepOffsetY = extra.keep_offset_y;
      record.keepMessageSeq = extra.keep_message_seq;
      record.draft = extra.draft;
      await dataLayer().channelDataSource.conversationExtraUpdate(record);
    },
    setOpenChannel: (channel) => {
      if (!channel) client.conversationManager.openConversation = undefined;
      RUZoz.shared.openChannel = channel;
    },
    openChannel: () => RUZoz.shared.openChannel,
    onPageUnload: (fn) => {
      globalThis.addEventListener?.("beforeunload", fn);
      return () => globalThis.removeEventListener?.("beforeunload", fn);
    },
    later: (fn, ms) => void setTimeout(fn, ms),
  };
}

/** The pinned-message bar that a module registered for the conversation screen, if any. */
export function pagePinnedBar(channel: Channel, locate: (messageSeq: number) => void): ReactNode {
  return RUZoz.endpointManager.invoke<ReactNode>(EndpointID.pinnedMessageBar, {
    channel,
    onMessageClick: (_messageId: string, messageSeq: number) => locate(messageSeq),
    onPinnedMessageScroll: () => {},
  });
}
