// "新朋友": the requests the service lists, each with "确认" or the disabled "已添加".

import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { FriendAdd } from "./FriendAdd.page";
import { NewFriendVM } from "./new_friend_vm";
import { newFriendPort } from "./ports.page";
import { HeaderAction, PersonRow, ScreenHeader } from "./ScreenHeader";

export function NewFriend() {
  const vm = useProviderListener(() => new NewFriendVM(newFriendPort()));
  return (
    <div className="flex h-full flex-col bg-[var(--vn-bg)]" data-testid="new-friend">
      <ScreenHeader
        title="新朋友"
        onBack={() => RUZoz.routeLeft.pop()}
        right={
          <HeaderAction title="添加好友" onClick={() => RUZoz.routeLeft.push(<FriendAdd />)} />
        }
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        {vm.rows.map((row) => (
          <PersonRow
            key={row.to_uid}
            testId="new-friend-row"
            avatar={
              <VnAvatar
                channel={new Channel(row.to_uid, ChannelTypePerson)}
                style={{ width: 40, height: 40 }}
              />
            }
            name={row.to_name}
            sub={row.remark || undefined}
            trailing={
              row.status === 1 ? (
                <button
                  type="button"
                  disabled
                  className="h-7 shrink-0 rounded-md px-3 text-[13px] text-[var(--vn-text-secondary)]"
                >
                  已添加
                </button>
              ) : (
                <HeaderAction
                  title="确认"
                  loading={vm.confirming === row.token}
                  disabled={vm.confirming !== undefined}
                  onClick={() => void vm.confirm(row)}
                />
              )
            }
          />
        ))}
      </div>
    </div>
  );
}
