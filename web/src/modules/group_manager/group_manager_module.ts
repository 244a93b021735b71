// The group-management module: the "群管理" row of the settings page, the sections of its page
// and the member-approval cell.

import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { MessageContentType } from "../../im/model/content_type";
import { ApproveGroupMemberCell, groupManagerRow, manageSectionBuilders } from "../../groups";

export class GroupManagerModule implements Module {
  id(): string {
    return "GroupManagerModule";
  }

  init(): void {
    console.info("【GroupManagerModule】初始化");
    RUZoz.shared.channelSettingRegister("channel.setting.groupmanager", groupManagerRow, 2000);
    for (const [sid, build] of manageSectionBuilders)
      RUZoz.shared.channelManageRegister(sid, build);
    for (const type of [MessageContentType.approveGroupMember, MessageContentType.signalMessage]) {
      RUZoz.messageManager.registerCell(type, ApproveGroupMemberCell);
    }
  }
}
