// The page's pinned-message service (one for the page, over the REST client, local storage and
// the IM client's cached members) and people's names as the bar shows them.

import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../im/model/channel";
import { consoleLogger } from "../lib/log";
import { StorageService } from "../storage";
import { userDisplayName } from "./display_name";
import { PinnedService } from "./pinned_service";

const log = consoleLogger("【PinnedService】");

let shared: PinnedService | undefined;

export function pagePinnedService(): PinnedService {
  shared ??= new PinnedService({
    post: (path, body) => RUZoz.apiClient.post(path, body),
    store: StorageService.shared,
    selfUid: () => RUZoz.loginInfo.uid ?? "",
    selfName: () => RUZoz.loginInfo.name ?? "",
    myGroupRole: (channel) => REDAD.shared().channelManager.getSubscribeOfMe(channel)?.role,
    now: () => Date.now(),
    logger: log,
  });
  return shared;
}

/** A person's name as the bar shows it in `channel`. */
export function pageDisplayName(uid: string, channel: Channel): string {
  const channels = REDAD.shared().channelManager;
  const person = channels.getChannelInfo(new Channel(uid, ChannelTypePerson));
  const inGroup = channel.channelType === ChannelTypeGroup;
  const member = inGroup ? channels.getSubscribes(channel).find((m) => m.uid === uid) : undefined;
  const remark = person?.orgData.remark;
  return userDisplayName(
    uid,
    { remark: typeof remark === "string" ? remark : undefined, title: person?.title, member },
    inGroup,
  );
}
