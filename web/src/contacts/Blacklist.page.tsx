// "黑名单": the contacts the user blacklisted; a click opens the user page.

import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import { SubscriberStatus } from "../data/constants";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { PersonRow, ScreenHeader } from "./ScreenHeader";

export function Blacklist() {
  const [, redraw] = useState(0);
  useEffect(() => {
    const changed = () => redraw((n) => n + 1);
    RUZoz.dataSource.addContactsChangeListener(changed);
    return () => RUZoz.dataSource.removeContactsChangeListener(changed);
  }, []);
  const listed = RUZoz.dataSource.contactsList.filter(
    (c) => c.status === SubscriberStatus.blacklist,
  );
  return (
    <div className="flex h-full flex-col bg-[var(--vn-bg)]" data-testid="blacklist">
      <ScreenHeader title="黑名单" onBack={() => RUZoz.routeLeft.pop()} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        {listed.map((c) => (
          <PersonRow
            key={c.uid}
            testId="blacklist-row"
            avatar={
              <VnAvatar
                channel={new Channel(c.uid, ChannelTypePerson)}
                style={{ width: 36, height: 36 }}
              />
            }
            name={c.name}
            onClick={() => RUZoz.shared.baseContext?.showUserInfo(c.uid)}
          />
        ))}
      </div>
    </div>
  );
}
