// "群主、管理员": the owner and the managers (only managers can be removed), and "添加管理员",
// which picks plain members to make managers.

import { RUZoz } from "../core/ruzoz";
import { VnAvatar } from "../services/avatar/VnAvatar";
import type { SettingsPage } from "./ChannelManage.page";
import { manageActions } from "./manage_actions.page";
import { managerLines, plainMembers } from "./manage_rules";
import { pushMembersPicker } from "./member_picker.page";
import { SmallTableEdit } from "./SmallTableEdit";

export function ChannelManagerList({ page }: { page: SettingsPage }) {
  const data = page.routeData();
  return (
    <div data-testid="channel-manager-list">
      <SmallTableEdit
        addTitle="添加管理员"
        items={managerLines(data.subscribers).map(({ member, removable }) => ({
          id: member.uid,
          name: member.remark.trim() ? member.remark : member.name,
          icon: (
            <VnAvatar src={RUZoz.shared.avatarUser(member.uid)} style={{ width: 32, height: 32 }} />
          ),
          showAction: removable,
          onAction: () => void manageActions.managerRemove(data.channel, member.uid),
        }))}
        onAdd={() =>
          pushMembersPicker(page, "选择管理员", plainMembers(data.subscribers), async (uids) => {
            await manageActions.managerAdd(data.channel, uids);
          })
        }
      />
    </div>
  );
}
