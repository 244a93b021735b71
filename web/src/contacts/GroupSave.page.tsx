// "保存的群": the groups kept in the contacts; "新建群" makes one from chosen contacts.

import { useRef } from "react";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import { ContactsSelect, type FinishButtonContext } from "../pickers";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { showToast } from "../ui/toast";
import { GroupSaveVM } from "./group_save_vm";
import { groupSavePort } from "./ports.page";
import { HeaderAction, PersonRow, ScreenHeader } from "./ScreenHeader";

export function GroupSave() {
  const vm = useProviderListener(() => new GroupSaveVM(groupSavePort()));
  return (
    <div className="flex h-full flex-col bg-[var(--vn-bg)]" data-testid="group-save">
      <ScreenHeader
        title="保存的群"
        onBack={() => RUZoz.routeLeft.pop()}
        right={
          <HeaderAction
            title="新建群"
            onClick={() => RUZoz.routeLeft.push(<NewGroupPicker vm={vm} />)}
          />
        }
      />
      <div className="min-h-0 flex-1 overflow-y-auto">
        {vm.groups.map((g) => (
          <PersonRow
            key={g.channel.channelID}
            testId="group-save-row"
            avatar={<VnAvatar channel={g.channel} style={{ width: 36, height: 36 }} />}
            name={g.title}
            onClick={() => RUZoz.endpoints.showConversation(g.channel)}
          />
        ))}
      </div>
    </div>
  );
}

function NewGroupPicker({ vm }: { vm: GroupSaveVM }) {
  const button = useRef<FinishButtonContext | undefined>(undefined);
  return (
    <ContactsSelect
      showHeader
      showFinishButton
      onFinishButtonContext={(context) => {
        button.current = context;
      }}
      onBack={() => RUZoz.routeLeft.pop()}
      onFinished={(items) => {
        button.current?.loading(true);
        void vm.create(items.map((i) => i.id)).then((done) => {
          button.current?.loading(false);
          if (!done.ok) showToast("error", done.error);
          else if (done.value) RUZoz.routeLeft.pop();
        });
      }}
    />
  );
}
