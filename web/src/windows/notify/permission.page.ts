// At each page load inside the program: the notification permission is asked for when it is
// not granted yet, and the outcome logged. Nothing else uses the notification plug-in.

import { consoleLogger, type Logger } from "../../lib/log";

export interface PermissionPlugin {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
}

const log = consoleLogger("【Notification】");

export async function ensureNotificationPermission(
  load: () => Promise<PermissionPlugin> = () => import("../../native/notification"),
  logger: Logger = log,
): Promise<void> {
  let plugin: PermissionPlugin;
  try {
    plugin = await load();
  } catch (error) {
    logger.warn("加载通知插件失败", error);
    return;
  }
  try {
    if (await plugin.isPermissionGranted()) {
      logger.info("通知权限已授予");
      return;
    }
    const answer = await plugin.requestPermission();
    logger.info("请求通知权限结果", answer);
  } catch (error) {
    logger.warn("检查通知权限失败", error);
  }
}
