// The sections of "群管理", the "群管理" and "消息回执" rows of the settings page, each built for
// the settings page that asks for it.

import { channelSettingManager, type ChannelSettingRouteData } from "../channel_settings";
import { RUZoz } from "../core/ruzoz";
import { Section } from "../core/section_manager";
import { confirmFirst, confirmRow, row, switchRow } from "../core/section_rows";
import { ListItem } from "../ui/list_items/ListItems";
import { ChannelBlacklist } from "./ChannelBlacklist.page";
import { ChannelManage, type SettingsPage } from "./ChannelManage.page";
import { ChannelManagerList } from "./ChannelManagerList.page";
import { manageActions } from "./manage_actions.page";
import {
  ManageSection,
  showsGroupManagerRow,
  showsReceiptRow,
  transferCandidates,
  visibleManageSections,
} from "./manage_rules";
import { pushSingleMemberPicker } from "./member_picker.page";

function isPage(param: unknown): param is SettingsPage {
  return typeof (param as SettingsPage | undefined)?.routeData === "function";
}

const flag = (data: ChannelSettingRouteData, ...keys: string[]) =>
  keys.some((k) => Number(data.channelInfo?.orgData[k] ?? 0) === 1);

/** A section builder that runs only for a page whose user may see `section`. */
function visible(
  section: ManageSection,
  build: (page: SettingsPage, data: ChannelSettingRouteData) => Section,
) {
  return (param: unknown): Section | undefined => {
    if (!isPage(param)) return undefined;
    const data = param.routeData();
    const shown = visibleManageSections(data.channel.channelType, data.subscriberOfMe?.role);
    return shown.includes(section) ? build(param, data) : undefined;
  };
}

export const manageSectionBuilders: ReadonlyArray<
  readonly [ManageSection, (p: unknown) => Section | undefined]
> = [
  [
    ManageSection.invite,
    visible(
      ManageSection.invite,
      (_page, data) =>
        new Section(
          undefined,
          "启用后，群成员需要群主或管理员确认才能邀请朋友进群。扫描二维码进群将同时停用。",
          [
            switchRow(
              "群聊邀请确认",
              flag(data, "invite"),
              (on) => channelSettingManager.invite(on, data.channel),
              data,
            ),
          ],
        ),
    ),
  ],
  [
    ManageSection.transfer,
    visible(
      ManageSection.transfer,
      (page, data) =>
        new Section(undefined, undefined, [
          row(ListItem, {
            key: "transfer",
            title: "群主管理权转让",
            onClick: () =>
              pushSingleMemberPicker(
                page,
                "选择新的群主",
                transferCandidates(data.subscribers, RUZoz.loginInfo.uid ?? "", [
                  RUZoz.config.fileHelperUID,
                  RUZoz.config.systemUID,
                ]),
                (uid) =>
                  confirmFirst("你将自动放弃群主身份", () => {
                    void manageActions.transfer(data.channel, uid).then((done) => {
                      if (done) page.popToRoot();
                    });
                  }),
              ),
          }),
        ]),
    ),
  ],
  [
    ManageSection.mute,
    visible(
      ManageSection.mute,
      (_page, data) =>
        new Section("成员设置", "全员禁言启用后，只允许群主和管理员发言。", [
          switchRow(
            "全员禁言",
            flag(data, "forbidden"),
            (on) => channelSettingManager.forbidden(on, data.channel),
            data,
          ),
        ]),
    ),
  ],
  [
    ManageSection.prohibitAddFriend,
    visible(
      ManageSection.prohibitAddFriend,
      (_page, data) =>
        new Section(undefined, undefined, [
          switchRow(
            "禁止群成员互加好友",
            flag(data, "forbidden_add_friend", "forbiddenAddFriend"),
            (on) => channelSettingManager.forbiddenAddFriend(on, data.channel),
            data,
          ),
        ]),
    ),
  ],
  [
    ManageSection.blacklist,
    visible(
      ManageSection.blacklist,
      (page) =>
        new Section(undefined, undefined, [
          row(ListItem, {
            key: "blacklist",
            title: "群黑名单",
            onClick: () => page.push(<ChannelBlacklist page={page} />, { title: "群黑名单" }),
          }),
        ]),
    ),
  ],
  [
    ManageSection.managerList,
    visible(
      ManageSection.managerList,
      (page) =>
        new Section("群主、管理员", undefined, [
          row(ChannelManagerList, { key: "managers", page }),
        ]),
    ),
  ],
  [
    ManageSection.disband,
    visible(
      ManageSection.disband,
      (page, data) =>
        new Section(undefined, undefined, [
          confirmRow("disband", "解散群聊", "解散群聊后，群成员和群主都将被移除群聊。", () => {
            void manageActions.disband(data.channel).then((done) => {
              if (done) page.popToRoot();
            });
          }),
        ]),
    ),
  ],
];

/** The settings page's "群管理" row: groups only, for the owner and managers. */
export function groupManagerRow(param: unknown): Section | undefined {
  if (!isPage(param)) return undefined;
  const data = param.routeData();
  if (!showsGroupManagerRow(data.channel.channelType, data.subscriberOfMe?.role)) return undefined;
  const page = param;
  return new Section(undefined, undefined, [
    row(ListItem, {
      key: "groupmanager",
      title: "群管理",
      onClick: () => page.push(<ChannelManage page={page} />, { title: "群管理" }),
    }),
  ]);
}

/** "消息回执" in every channel but customer service. */
export function receiptRow(param: unknown): Section | undefined {
  if (!isPage(param)) return undefined;
  const data = param.routeData();
  if (!showsReceiptRow(data.channel.channelType)) return undefined;
  return new Section(undefined, undefined, [
    switchRow(
      "消息回执",
      flag(data, "receipt"),
      (on) => channelSettingManager.receipt(on, data.channel),
      data,
    ),
  ]);
}
