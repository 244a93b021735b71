// The contacts screens' ports over the application core, the IM client and the data layer.

import { RUZoz } from "../core/ruzoz";
import { requestChannelInfo } from "../data/channel_info_queue";
import { REDAD } from "../im/client";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { Channel } from "../im/model/channel";
import { CMDContent } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import { apiPath } from "../api/url";
import { dataLayer } from "../core/data_source_module";
import { errorText } from "../ui/error_text";
import { showToast } from "../ui/toast";
import type { ContactsListPort } from "./contacts_list_vm";
import type { GroupSavePort } from "./group_save_vm";
import type { MeInfoPort } from "./me_info_vm";
import type { NewFriendPort } from "./new_friend_vm";
import type { UserInfoPort } from "./user_info_vm";

const channels = () => REDAD.shared().channelManager;

export const serviceError = (error: unknown) => errorText(error, "操作失败");
const showError = (text: string) => showToast("error", text);

function onChannelInfo(listener: (info: ChannelInfo) => void): () => void {
  const relay = (info: ChannelInfo) => listener(info);
  channels().addListener(relay);
  return () => channels().removeListener(relay);
}

/** Calls back on every command message named `cmd`. */
export function onCommand(cmd: string, listener: () => void): () => void {
  const relay = (message: Message) => {
    if (message.content instanceof CMDContent && message.content.cmd === cmd) listener();
  };
  const chat = REDAD.shared().chatManager;
  chat.addCMDListener(relay);
  return () => chat.removeCMDListener(relay);
}

export function contactsListPort(): ContactsListPort {
  const source = RUZoz.dataSource;
  return {
    contacts: () => source.contactsList,
    onContactsChange: (listener) => {
      source.addContactsChangeListener(listener);
      return () => source.removeContactsChangeListener(listener);
    },
    onChannelInfo,
    channelInfo: (channel) => channels().getChannelInfo(channel),
    requestChannelInfo: (channel) => requestChannelInfo(channel),
  };
}

export function newFriendPort(): NewFriendPort {
  const api = RUZoz.apiClient;
  return {
    markAllRead: () => RUZoz.shared.friendApplys.friendApplyMarkAllReaded(),
    list: () => api.get("/friend/apply", { param: { page_index: 1, page_size: 999 } }),
    sure: (token) => api.post("friend/sure", { token }),
    remove: (uid) => api.delete(apiPath`/friend/apply/${uid}`),
    onFriendRequest: (listener) => onCommand("friendRequest", listener),
  };
}

export function groupSavePort(): GroupSavePort {
  const api = RUZoz.apiClient;
  return {
    myGroups: () => api.get("group/my", { param: { limit: 100000 } }),
    createGroup: (members) => api.post("group/create", { members }),
    onChannelInfo,
    avatarGroup: (no) => RUZoz.shared.avatarGroup(no),
    errorText: serviceError,
    showError,
  };
}

export function userInfoPort(): UserInfoPort {
  return {
    fetchUser: async (uid, groupNo) => {
      const answer = await RUZoz.apiClient.get<Record<string, unknown>>(apiPath`users/${uid}`, {
        param: { group_no: groupNo },
      });
      const record = typeof answer === "object" && answer !== null ? answer : {};
      const info = dataLayer().convert.userToChannelInfo(record);
      const vercode = typeof record.vercode === "string" ? record.vercode : "";
      return { info, vercode };
    },
    channelInfo: (channel) => channels().getChannelInfo(channel),
    subscribers: (channel) => channels().getSubscribes(channel),
    onSubscribersChanged: (listener) => {
      const relay = (channel: Channel) => listener(channel);
      channels().addSubscriberChangeListener(relay);
      return () => channels().removeSubscriberChangeListener(relay);
    },
    renewAvatarTag: (uid) =>
      RUZoz.shared.changeChannelAvatarTag({ channelID: uid, channelType: 1 }),
    loginUID: () => RUZoz.loginInfo.uid ?? "",
    loginName: () => RUZoz.loginInfo.name ?? "",
    errorText: serviceError,
    showError,
  };
}

export function meInfoPort(): MeInfoPort {
  return {
    record: RUZoz.loginInfo,
    putCurrent: (fields) => RUZoz.apiClient.put("user/current", fields),
    onChannelInfo,
    refetchOwnInfo: (channel) => requestChannelInfo(channel, true),
    renewOwnAvatarTag: () => RUZoz.shared.myUserAvatarChange(),
    errorText: serviceError,
  };
}
