// The advanced module: the per-channel message-receipt switch of the settings page.

import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { receiptRow } from "../../groups";

export class AdvancedModule implements Module {
  id(): string {
    return "AdvancedModule";
  }

  init(): void {
    console.info("【AdvancedModule】初始化");
    RUZoz.shared.channelSettingRegister("channel.setting.recepit", receiptRow, 3100);
  }
}
