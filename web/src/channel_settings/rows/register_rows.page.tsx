// The conversation settings rows over the page's services: the avatars, the user page, the
// settings updater, the data layer, the IM client's caches and the core's registries.

import type { ReactNode } from "react";
import { dataLayer } from "../../core/data_source_module";
import { EndpointID } from "../../core/endpoint_manager";
import { RUZoz } from "../../core/ruzoz";
import { REDAD } from "../../im/client";
import { ConversationAction } from "../../im/managers/conversation";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { avatarUploadEnv } from "../../services/upload/avatar_upload";
import { channelSettingManager } from "../channel_setting_manager.page";
import { ChannelSearchBody } from "./ChannelSearch";
import type { MemberServices } from "./members";
import { channelSettingSections, type RowsPage } from "./sections";

function personRemark(uid: string): string | undefined {
  const info = REDAD.shared().channelManager.getChannelInfo(new Channel(uid, ChannelTypePerson));
  const remark = info?.orgData.remark;
  return typeof remark === "string" ? remark : undefined;
}

const members: MemberServices = {
  avatarUser: (uid) => RUZoz.shared.avatarUser(uid),
  showUser: (uid, channel, vercode) =>
    RUZoz.shared.baseContext?.showUserInfo(uid, channel, vercode),
  personRemark,
  fetchPage: (channel, query) => dataLayer().channelDataSource.subscribers(channel, query),
  organizationalTool: (channel, addTile) =>
    RUZoz.endpoints.organizationalTool<ReactNode>(channel, addTile),
};

const rows: RowsPage = {
  members,
  avatarChannel: (channel) => RUZoz.shared.avatarChannel(channel),
  codeColor: () => RUZoz.config.codeColor,
  avatarUpload: {
    ...avatarUploadEnv(
      () => RUZoz.apiClient.baseURL(),
      () => RUZoz.loginInfo.token ?? "",
    ),
    renewAvatarTag: (channel) => RUZoz.shared.changeChannelAvatarTag(channel),
  },
  loginUid: () => RUZoz.loginInfo.uid ?? "",
  settings: channelSettingManager,
  channels: () => dataLayer().channelDataSource,
  conversations: {
    find: (channel) => REDAD.shared().conversationManager.findConversation(channel),
    clearMessages: (conversation) =>
      dataLayer().conversationProvider.clearConversationMessages(conversation),
    remove: (channel) => dataLayer().conversationProvider.deleteConversation(channel),
    updated: (conversation) =>
      REDAD.shared().conversationManager.notifyConversationListeners(
        conversation,
        ConversationAction.update,
      ),
  },
  messagesCleared: (channel) =>
    RUZoz.endpointManager.invoke(EndpointID.clearChannelMessages, channel),
  showChannelSearch: (channel) => {
    const base = RUZoz.shared.baseContext;
    base?.showGlobalModal({
      body: <ChannelSearchBody channel={channel} onClose={() => base.hideGlobalModal()} />,
    });
  },
  popToRoot: () => RUZoz.routeRight.popToRoot(),
};

/** Registers the rows once per page (again replaces them). */
export function registerChannelSettingRows(): void {
  for (const { sid, section, sort } of channelSettingSections(rows)) {
    RUZoz.shared.channelSettingRegister(sid, section, sort);
  }
}
