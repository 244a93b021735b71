// The self-update offer of the desktop program: checked once per layout, installed on request
// and followed by a relaunch. Failures are logged; the offer stays.

import type { Update } from "../native/updater";
import { consoleLogger } from "../lib/log";

const log = consoleLogger("【Updater】");

export interface UpdaterDeps {
  check(): Promise<Update | null>;
  downloadAndInstall(): Promise<void>;
  relaunch(): Promise<void>;
}

export async function checkForUpdate(deps: UpdaterDeps): Promise<Update | null> {
  try {
    return await deps.check();
  } catch (error) {
    log.warn("检查更新失败", error);
    return null;
  }
}

/** True once the update is installed and the relaunch was asked for. */
export async function installUpdate(deps: UpdaterDeps): Promise<boolean> {
  try {
    await deps.downloadAndInstall();
  } catch (error) {
    log.error("下载安装更新失败", error);
    return false;
  }
  try {
    await deps.relaunch();
  } catch (error) {
    log.error("重启失败", error);
    return false;
  }
  return true;
}
