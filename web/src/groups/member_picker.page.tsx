// The member pickers the management pages push: a single choice without a finish button, or a
// choice finished through the page's finish button (disabled while nothing is chosen).

import { RUZoz } from "../core/ruzoz";
import type { Subscriber } from "../im/managers/channel_info";
import { UserSelect } from "../pickers";
import type { IndexTableItem } from "../ui/index_table/index_table";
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
  let chosen: string[] = [];
  let control: RouteContext | undefined;
  page.push(
    <UserSelect
      users={memberItems(members)}
      onSelect={(items) => {
        chosen = items.map((i) => i.id);
        control?.disable(chosen.length === 0);
      }}
    />,
    {
      title,
      showFinishButton: true,
      onFinishContext: (c) => {
        control = c;
        c.disable(true);
      },
      onFinish: async () => {
        control?.loading(true);
        await finish(chosen);
        control?.loading(false);
        page.pop();
      },
    },
  );
}
