// The conversation settings rows every window has: members, the group's name, avatar, QR card,
// notice and remark, the message search, the mute/pin/save switches, the own group nickname,
// and clearing the messages and leaving the group.

import { RUZoz } from "../../core/ruzoz";
import { EndpointID } from "../../core/endpoint_manager";
import { Section } from "../../core/section_manager";
import { confirmRow, row, switchRow } from "../../core/section_rows";
import { REDAD } from "../../im/client";
import type { Channel } from "../../im/model/channel";
import { ChannelTypeCustomerService, ChannelTypeGroup } from "../../im/model/channel";
import { dataLayer } from "../../core/data_source_module";
import { channelSettingManager } from "../channel_setting_manager.page";
import type { ChannelSettingRouteData } from "../channel_setting_vm";
import { ChannelAvatar } from "../group_avatar/ChannelAvatar";
import { inputEditPush } from "../../ui/list_items/input_edit_push";
import { ListItem, ListItemIcon, ListItemMuliteLine } from "../../ui/list_items/ListItems";
import { errorMessage, showToast } from "../../ui/toast";
import { pushChoicePage } from "../../ui/route/choice_page";
import type { RouteContext } from "../../ui/route/route_page_model";
import { ChannelQRCode } from "./ChannelQRCode";
import { ChannelSearchBody } from "./ChannelSearch";
import { memberName } from "./members";
import { SubscriberList } from "./SubscriberList";
import { Subscribers } from "./Subscribers";

type Page = RouteContext<ChannelSettingRouteData>;

function isPage(param: unknown): param is Page {
  return typeof (param as Page | undefined)?.routeData === "function";
}

function dataOf(param: unknown): ChannelSettingRouteData | undefined {
  return isPage(param) ? param.routeData() : undefined;
}

const isGroup = (channel: Channel) => channel.channelType === ChannelTypeGroup;
const notCustomerService = (channel: Channel) => channel.channelType !== ChannelTypeCustomerService;

/** Shows the service's message and resolves, so the editor page closes. */
async function reported(work: Promise<unknown>, fallback = ""): Promise<void> {
  try {
    await work;
  } catch (error) {
    showToast("error", errorMessage(error, fallback));
  }
}

/** Shows the service's message and rejects, so the editor page stays open for another try. */
async function reportedOrStay(work: Promise<unknown>, fallback = ""): Promise<void> {
  try {
    await work;
  } catch (error) {
    showToast("error", errorMessage(error, fallback));
    throw error;
  }
}

function removeMembersPage(page: Page, data: ChannelSettingRouteData): void {
  pushChoicePage(
    page,
    "删除群成员",
    (choose) => (
      <SubscriberList
        channel={data.channel}
        canSelect
        onSelect={(members) => choose(members.map((m) => m.uid))}
      />
    ),
    async (uids) => {
      try {
        await dataLayer().channelDataSource.removeSubscribers(data.channel, uids);
        return true;
      } catch (error) {
        showToast("error", errorMessage(error));
        return false;
      }
    },
  );
}

function subscribersSection(param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !isPage(param) || !notCustomerService(data.channel)) return undefined;
  const page = param;
  const canRemove = isGroup(data.channel) && data.isManagerOrCreatorOfMe;
  return new Section(undefined, undefined, [
    row(Subscribers, {
      key: "subscribers",
      context: page,
      channel: data.channel,
      subscribers: data.subscribers,
      canRemove,
      onRemove: () => removeMembersPage(page, data),
    }),
  ]);
}

function groupSettingSection(param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !isPage(param) || !isGroup(data.channel)) return undefined;
  const page = param;
  const { channel, channelInfo } = data;
  const source = () => dataLayer().channelDataSource;
  const title = channelInfo?.title ?? "";
  const notice = String(channelInfo?.orgData.notice ?? "");
  const remark = String(channelInfo?.orgData.remark ?? "");
  return new Section(undefined, undefined, [
    row(ListItem, {
      key: "name",
      title: "群聊名称",
      subTitle: title,
      onClick: () => {
        if (!data.isManagerOrCreatorOfMe) {
          showToast("warning", "只有管理者才能修改群名字");
          return;
        }
        inputEditPush(
          page,
          title,
          (text) => reported(source().updateField(channel, "name", text)),
          "群名称",
          20,
          false,
          false,
          "群聊名称",
        );
      },
    }),
    row(ListItemIcon, {
      key: "avatar",
      title: "群头像",
      icon: (
        <img
          src={RUZoz.shared.avatarChannel(channel)}
          alt=""
          className="h-8 w-8 rounded-md bg-[var(--vn-bg-tertiary)] object-cover"
        />
      ),
      onClick: () =>
        page.push(
          <ChannelAvatar
            channel={channel}
            showUpload={data.isManagerOrCreatorOfMe}
            context={page}
          />,
          { title: "群头像" },
        ),
    }),
    row(ListItem, {
      key: "qrcode",
      title: "群二维码",
      onClick: () =>
        page.push(
          <ChannelQRCode
            channel={channel}
            info={channelInfo}
            source={{ qrcode: (c) => source().qrcode(c) }}
          />,
          { title: "群二维码名片" },
        ),
    }),
    row(ListItemMuliteLine, {
      key: "notice",
      title: "群公告",
      subTitle: notice,
      onClick: () => {
        if (!data.isManagerOrCreatorOfMe) {
          showToast("warning", "只有管理者才能修改群公告");
          return;
        }
        inputEditPush(
          page,
          notice,
          (text) => reported(source().updateField(channel, "notice", text)),
          "群公告",
          400,
          false,
          true,
          "群公告",
        );
      },
    }),
    row(ListItem, {
      key: "remark",
      title: "备注",
      subTitle: remark,
      onClick: () =>
        inputEditPush(
          page,
          remark,
          async (text) => {
            await channelSettingManager.remark(text, channel);
            data.refresh();
          },
          "群聊的备注仅自己可见",
          15,
          true,
          false,
          "备注",
        ),
    }),
  ]);
}

function messageHistorySection(param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data) return undefined;
  return new Section(undefined, undefined, [
    row(ListItem, {
      key: "search",
      title: "查找聊天内容",
      onClick: () => {
        const base = RUZoz.shared.baseContext;
        base?.showGlobalModal({
          body: <ChannelSearchBody channel={data.channel} onClose={() => base.hideGlobalModal()} />,
        });
      },
    }),
  ]);
}

function switchesSection(param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !notCustomerService(data.channel)) return undefined;
  const { channel, channelInfo } = data;
  const rows = [
    switchRow(
      "消息免打扰",
      !!channelInfo?.mute,
      (on) => channelSettingManager.mute(on, channel),
      data,
    ),
    switchRow("聊天置顶", !!channelInfo?.top, (on) => channelSettingManager.top(on, channel), data),
  ];
  if (isGroup(channel)) {
    rows.push(
      switchRow(
        "保存到通讯录",
        Number(channelInfo?.orgData.save ?? 0) === 1,
        (on) => channelSettingManager.save(on, channel),
        data,
      ),
    );
  }
  return new Section(undefined, undefined, rows);
}

function nicknameSection(param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !isPage(param) || !isGroup(data.channel)) return undefined;
  const page = param;
  const me = data.subscriberOfMe;
  const value = me ? memberName(me) : "";
  return new Section(undefined, undefined, [
    row(ListItem, {
      key: "nickname",
      title: "我在本群的昵称",
      subTitle: value,
      onClick: () =>
        inputEditPush(
          page,
          me?.remark ?? "",
          (text) =>
            reportedOrStay(
              dataLayer().channelDataSource.subscriberAttrUpdate(
                data.channel,
                RUZoz.loginInfo.uid ?? "",
                { remark: text },
              ),
            ),
          "在这里可以设置你在这个群里的昵称。这个昵称只会在此群内显示。",
          10,
          true,
          false,
          "我在本群的昵称",
        ),
    }),
  ]);
}

async function clearMessages(channel: Channel): Promise<void> {
  const conversation = REDAD.shared().conversationManager.findConversation(channel);
  if (!conversation) return;
  try {
    await dataLayer().conversationProvider.clearConversationMessages(conversation);
  } catch (error) {
    showToast("error", errorMessage(error, "清空聊天记录失败"));
    return;
  }
  conversation.lastMessage = undefined;
  RUZoz.endpointManager.invoke(EndpointID.clearChannelMessages, channel);
}

async function exitGroup(channel: Channel): Promise<void> {
  try {
    await dataLayer().channelDataSource.exitChannel(channel);
  } catch (error) {
    showToast("error", errorMessage(error, "退出群聊失败"));
    return;
  }
  try {
    await dataLayer().conversationProvider.deleteConversation(channel);
  } catch (error) {
    showToast("error", errorMessage(error, "删除会话失败"));
  }
  RUZoz.routeRight.popToRoot();
}

function dangerSection(param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !isGroup(data.channel)) return undefined;
  const { channel } = data;
  return new Section(undefined, undefined, [
    confirmRow("clear", "清空聊天记录", "是否清空此会话的所有消息？", () => {
      void clearMessages(channel);
    }),
    confirmRow("exit", "删除并退出", "退出后不会通知群里其他成员，且不会再接收此群聊消息", () => {
      void exitGroup(channel);
    }),
  ]);
}

/** Registers the rows once per page (again replaces them). */
export function registerChannelSettingRows(): void {
  const register = (sid: string, handler: (param: unknown) => unknown, sort: number) =>
    RUZoz.shared.channelSettingRegister(sid, handler, sort);
  register("channel.subscribers", subscribersSection, 0);
  register("channel.base.setting", groupSettingSection, 1000);
  register("channel.base.settingMessageHistory", messageHistorySection, 1100);
  register("channel.base.setting2", switchesSection, 3000);
  register("channel.base.setting3", nicknameSection, 4000);
  register("channel.base.setting6", dangerSection, 90000);
}
