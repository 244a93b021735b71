// "群黑名单": the blacklisted members, each with a remove button, and "添加黑名单", which picks
// plain members to blacklist.

import { SubscriberStatus } from "../data/constants";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { RUZoz } from "../core/ruzoz";
import type { SettingsPage } from "./ChannelManage.page";
import { manageActions } from "./manage_actions.page";
import { blacklistedMembers, plainMembers } from "./manage_rules";
import { pushMembersPicker } from "./member_picker.page";
import { SmallTableEdit } from "./SmallTableEdit";
import { useChannelRedraw } from "./use_channel_redraw";

export function ChannelBlacklist({ page }: { page: SettingsPage }) {
  const data = page.routeData();
  useChannelRedraw(data.channel, false);
  const all = data.subscriberAll;
  return (
    <div className="p-3" data-testid="channel-blacklist">
      <SmallTableEdit
        addTitle="添加黑名单"
        items={blacklistedMembers(all).map((m) => ({
          id: m.uid,
          name: m.remark.trim() ? m.remark : m.name,
          icon: <VnAvatar src={RUZoz.shared.avatarUser(m.uid)} style={{ width: 32, height: 32 }} />,
          showAction: true,
          onAction: () => void manageActions.blacklistRemove(data.channel, m.uid),
        }))}
        onAdd={() =>
          pushMembersPicker(
            page,
            "选择成员",
            plainMembers(all.filter((m) => m.status === SubscriberStatus.normal)),
            async (uids) => {
              await manageActions.blacklistAdd(data.channel, uids);
            },
          )
        }
      />
    </div>
  );
}
