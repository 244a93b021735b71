// The advanced module: the per-channel message-receipt switch of the settings page.

import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { receiptRow } from "../../groups";
import { consoleLogger } from "../../lib/log";

const log = consoleLogger("【AdvancedModule】");

export class AdvancedModule implements Module {
  id(): string {
    return "AdvancedModule";
  }

  init(): void {
    log.info("初始化");
    RUZoz.shared.channelSettingRegister("channel.setting.recepit", receiptRow, 3100);
  }
}
