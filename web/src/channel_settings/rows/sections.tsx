// The conversation settings rows every window has: members, the group's name, avatar, QR card,
// notice and remark, the message search, the mute/pin/save switches, the own group nickname,
// and clearing the messages and leaving the group.

import type { ChannelSettingManager } from "../channel_setting_manager";
import { Section } from "../../core/section_manager";
import { confirmRow, row, switchRow } from "../../core/section_rows";
import type { Conversation } from "../../im/managers/conversation";
import type { Channel } from "../../im/model/channel";
import { ChannelTypeCustomerService, ChannelTypeGroup } from "../../im/model/channel";
import type { ChannelDataSource } from "../../services/datasource/channel_data_source";
import type { ChannelSettingRouteData } from "../channel_setting_vm";
import { ChannelAvatar } from "../group_avatar/ChannelAvatar";
import type { AvatarUploadEnv } from "../group_avatar/group_avatar_upload";
import { inputEditPush } from "../../ui/list_items/input_edit_push";
import { ListItem, ListItemIcon, ListItemMuliteLine } from "../../ui/list_items/ListItems";
import { errorMessage, showToast } from "../../ui/toast";
import { pushChoicePage } from "../../ui/route/choice_page";
import type { RouteContext } from "../../ui/route/route_page_model";
import { ChannelQRCode } from "./ChannelQRCode";
import { memberName, type MemberServices } from "./members";
import { SubscriberList } from "./SubscriberList";
import { Subscribers } from "./Subscribers";

/** What the rows reach of the page. */
export interface RowsPage {
  members: MemberServices;
  avatarChannel(channel: Channel): string;
  /** The colour of the group's QR code. */
  codeColor(): string;
  avatarUpload: AvatarUploadEnv;
  loginUid(): string;
  settings: Pick<ChannelSettingManager, "mute" | "top" | "save" | "remark">;
  channels(): Pick<
    ChannelDataSource,
    "updateField" | "qrcode" | "removeSubscribers" | "subscriberAttrUpdate" | "exitChannel"
  >;
  conversations: {
    find(channel: Channel): Conversation | undefined;
    clearMessages(conversation: Conversation): Promise<void>;
    remove(channel: Channel): Promise<void>;
    /** Tells the conversation listeners (the list's row) that the conversation changed. */
    updated(conversation: Conversation): void;
  };
  /** Tells the open conversation its messages are gone. */
  messagesCleared(channel: Channel): void;
  /** The message search within the channel, in the base context's large dialog. */
  showChannelSearch(channel: Channel): void;
  /** Back to the first page of the right column. */
  popToRoot(): void;
}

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

function removeMembersPage(rows: RowsPage, page: Page, data: ChannelSettingRouteData): void {
  pushChoicePage(
    page,
    "删除群成员",
    (choose) => (
      <SubscriberList
        channel={data.channel}
        canSelect
        members={rows.members}
        onSelect={(members) => choose(members.map((m) => m.uid))}
      />
    ),
    async (uids) => {
      try {
        await rows.channels().removeSubscribers(data.channel, uids);
        return true;
      } catch (error) {
        showToast("error", errorMessage(error));
        return false;
      }
    },
  );
}

function subscribersSection(rows: RowsPage, param: unknown): Section | undefined {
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
      onRemove: () => removeMembersPage(rows, page, data),
      members: rows.members,
    }),
  ]);
}

function groupSettingSection(rows: RowsPage, param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !isPage(param) || !isGroup(data.channel)) return undefined;
  const page = param;
  const { channel, channelInfo } = data;
  const source = () => rows.channels();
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
          src={rows.avatarChannel(channel)}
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
            avatarOf={(c) => rows.avatarChannel(c)}
            env={rows.avatarUpload}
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
            avatar={rows.avatarChannel(channel)}
            codeColor={rows.codeColor()}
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
            await rows.settings.remark(text, channel);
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

function messageHistorySection(rows: RowsPage, param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data) return undefined;
  return new Section(undefined, undefined, [
    row(ListItem, {
      key: "search",
      title: "查找聊天内容",
      onClick: () => rows.showChannelSearch(data.channel),
    }),
  ]);
}

function switchesSection(rows: RowsPage, param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !notCustomerService(data.channel)) return undefined;
  const { channel, channelInfo } = data;
  const { settings } = rows;
  const switches = [
    switchRow("消息免打扰", !!channelInfo?.mute, (on) => settings.mute(on, channel), data),
    switchRow("聊天置顶", !!channelInfo?.top, (on) => settings.top(on, channel), data),
  ];
  if (isGroup(channel)) {
    switches.push(
      switchRow(
        "保存到通讯录",
        Number(channelInfo?.orgData.save ?? 0) === 1,
        (on) => settings.save(on, channel),
        data,
      ),
    );
  }
  return new Section(undefined, undefined, switches);
}

function nicknameSection(rows: RowsPage, param: unknown): Section | undefined {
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
              rows.channels().subscriberAttrUpdate(data.channel, rows.loginUid(), {
                remark: text,
              }),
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

/**
 * Clears the conversation's messages; the list's row and the open conversation hear of it only
 * when they are gone.
 */
export async function clearMessages(rows: RowsPage, channel: Channel): Promise<void> {
  const conversation = rows.conversations.find(channel);
  if (!conversation) return;
  try {
    await rows.conversations.clearMessages(conversation);
  } catch (error) {
    showToast("error", errorMessage(error, "清空聊天记录失败"));
    return;
  }
  conversation.lastMessage = undefined;
  rows.conversations.updated(conversation);
  rows.messagesCleared(channel);
}

/** Leaves the group, then drops its conversation; a refused leave keeps both. */
export async function exitGroup(rows: RowsPage, channel: Channel): Promise<void> {
  try {
    await rows.channels().exitChannel(channel);
  } catch (error) {
    showToast("error", errorMessage(error, "退出群聊失败"));
    return;
  }
  try {
    await rows.conversations.remove(channel);
  } catch (error) {
    showToast("error", errorMessage(error, "删除会话失败"));
  }
  rows.popToRoot();
}

function dangerSection(rows: RowsPage, param: unknown): Section | undefined {
  const data = dataOf(param);
  if (!data || !isGroup(data.channel)) return undefined;
  const { channel } = data;
  return new Section(undefined, undefined, [
    confirmRow("clear", "清空聊天记录", "是否清空此会话的所有消息？", () => {
      void clearMessages(rows, channel);
    }),
    confirmRow("exit", "删除并退出", "退出后不会通知群里其他成员，且不会再接收此群聊消息", () => {
      void exitGroup(rows, channel);
    }),
  ]);
}

/** The rows' sections by id, with their sort. */
export function channelSettingSections(
  rows: RowsPage,
): { sid: string; section: (param: unknown) => Section | undefined; sort: number }[] {
  const over =
    (section: (rows: RowsPage, param: unknown) => Section | undefined) => (param: unknown) =>
      section(rows, param);
  return [
    { sid: "channel.subscribers", section: over(subscribersSection), sort: 0 },
    { sid: "channel.base.setting", section: over(groupSettingSection), sort: 1000 },
    { sid: "channel.base.settingMessageHistory", section: over(messageHistorySection), sort: 1100 },
    { sid: "channel.base.setting2", section: over(switchesSection), sort: 3000 },
    { sid: "channel.base.setting3", section: over(nicknameSection), sort: 4000 },
    { sid: "channel.base.setting6", section: over(dangerSection), sort: 90000 },
  ];
}
