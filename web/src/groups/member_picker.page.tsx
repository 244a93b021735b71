// The member pickers the management pages push: a single choice without a finish button, or a
// choice finished through the page's finish button (disabled while nothing is chosen).

import { RUZoz } from "../core/ruzoz";
import type { Subscriber } from "../im/managers/channel_info";
import { UserSelect } from "../pickers";
import type { IndexTableItem } from "../ui/index_table/index_table";
import { pushChoicePage } from "../ui/route/choice_page";
import type { RouteContext } from "../ui/route/route_page_model";

export function memberItems(members: readonly Subscriber[]): IndexTableItem[] {
  return members.map((m) => ({
    id: m.uid,
    name: m.remark.trim() ? m.remark : m.name,
    avatar: RUZoz.shared.avatarUser(m.uid),
  }));
}

export function pushSingleMemberPicker(
  page: RouteContext,
  title: string,
  members: readonly Subscriber[],
  onChoose: (uid: string) => void,
): void {
  page.push(
    <UserSelect
      users={memberItems(members)}
      cantMulit
      onSelect={(items) => {
        const uid = items[0]?.id;
        if (uid) onChoose(uid);
      }}
    />,
    { title },
  );
}

/** Finishing shows the loading state, runs `finish` and pops the picker whatever came of it. */
export function pushMembersPicker(
  page: RouteContext,
  title: string,
  members: readonly Subscriber[],
  finish: (uids: string[]) => Promise<void>,
): void {
  pushChoicePage(
    page,
    title,
    (choose) => (
      <UserSelect
        users={memberItems(members)}
        onSelect={(items) => choose(items.map((i) => i.id))}
      />
    ),
    async (uids) => {
      await finish(uids);
      return true;
    },
  );
}
