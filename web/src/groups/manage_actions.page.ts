// The owner's and managers' requests, each failure shown as the service's message.

import { apiPath } from "../api/url";
import { dataLayer } from "../core/data_source_module";
import { RUZoz } from "../core/ruzoz";
import type { Channel } from "../im/model/channel";
import { showToast } from "../ui/toast";
import { errorText } from "../ui/error_text";

/** Runs `work`; true when it went through, else the service's message is shown. */
async function reported(work: () => Promise<unknown>): Promise<boolean> {
  try {
    await work();
    return true;
  } catch (error) {
    showToast("error", errorText(error, "操作失败"));
    return false;
  }
}

const channels = () => dataLayer().channelDataSource;

export const manageActions = {
  transfer: (channel: Channel, uid: string) =>
    reported(() => channels().channelTransferOwner(channel, uid)),
  disband: (channel: Channel) =>
    reported(() => RUZoz.apiClient.delete(apiPath`groups/${channel.channelID}/disband`)),
  blacklistAdd: (channel: Channel, uids: string[]) =>
    reported(() => channels().blacklistAdd(channel, uids)),
  blacklistRemove: (channel: Channel, uid: string) =>
    reported(() => channels().blacklistRemove(channel, [uid])),
  managerAdd: (channel: Channel, uids: string[]) =>
    reported(() => channels().managerAdd(channel, uids)),
  managerRemove: (channel: Channel, uid: string) =>
    reported(() => channels().managerRemove(channel, [uid])),
  /** GET `member/h5confirm`: the approval page's address, when the service gives one. */
  approvalAnswer: (channel: Channel, inviteNo: string) =>
    RUZoz.apiClient.get(apiPath`groups/${channel.channelID}/member/h5confirm`, {
      param: { invite_no: inviteNo },
    }),
};
