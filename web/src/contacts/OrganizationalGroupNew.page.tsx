// The group-creation dialog: the candidates with check boxes and a search field on the left,
// the chosen on the right; "确定" creates the group or adds the members.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import { Channel, ChannelTypeGroup } from "../im/model/channel";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { SearchField } from "../ui/SearchField";
import { showToast } from "../ui/toast";
import { CheckMark } from "../ui/index_table/IndexTable";
import { apiPath } from "../api/url";
import {
  existingMembers,
  filterCandidates,
  groupNewCandidates,
  groupNewRequest,
  groupNewTitle,
  OrganizationalGroupNewAction,
  type Candidate,
  type ChannelRef,
  type GroupNewRequest,
  type MemberSources,
} from "./group_new";
import { serviceError } from "./ports.page";

function memberSources(): MemberSources {
  const channels = () => REDAD.shared().channelManager;
  const toChannel = (c: ChannelRef) => new Channel(c.channelID, c.channelType);
  return {
    groupType: (c) => Number(channels().getChannelInfo(toChannel(c))?.orgData.group_type ?? 0) || 0,
    membersPage: async (c) => {
      const answer = await RUZoz.apiClient.get(apiPath`groups/${c.channelID}/members`, {
        param: { limit: 5000, page: 1 },
      });
      return (Array.isArray(answer) ? answer : []).flatMap((m: { uid?: unknown }) =>
        typeof m.uid === "string" ? [m.uid] : [],
      );
    },
    syncedMembers: async (c) => {
      const channel = toChannel(c);
      await channels().syncSubscribes(channel);
      return channels()
        .getSubscribes(channel)
        .map((m) => m.uid);
    },
  };
}

async function send(request: GroupNewRequest): Promise<void> {
  const api = RUZoz.apiClient;
  if (request.kind === "addMembers") {
    await api.post(apiPath`groups/${request.groupNo}/members`, { members: request.members });
    return;
  }
  const answer = await api.post<{ group_no?: unknown }>("group/create", {
    members: request.members,
  });
  if (request.kind === "createAndOpen" && typeof answer?.group_no === "string") {
    RUZoz.endpoints.showConversation(new Channel(answer.group_no, ChannelTypeGroup));
  }
}

export function OrganizationalGroupNew({
  channel,
  action,
  open,
  onClose,
}: {
  channel: ChannelRef;
  action: OrganizationalGroupNewAction;
  open: boolean;
  onClose(): void;
}) {
  const [candidates, setCandidates] = useState<Candidate[]>([]);
  const [keyword, setKeyword] = useState("");
  const [chosen, setChosen] = useState<Candidate[]>([]);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    let live = true;
    void existingMembers(channel, memberSources())
      .catch(() => [] as string[])
      .then((members) => {
        if (!live) return;
        setCandidates(
          groupNewCandidates(RUZoz.dataSource.contactsList, members, (uid) =>
            RUZoz.shared.avatarUser(uid),
          ),
        );
      });
    return () => {
      live = false;
    };
  }, [open, channel]);

  const close = () => {
    setChosen([]);
    setKeyword("");
    onClose();
  };
  const toggle = (c: Candidate) =>
    setChosen((list) =>
      list.some((x) => x.uid === c.uid) ? list.filter((x) => x.uid !== c.uid) : [...list, c],
    );
  const confirm = async () => {
    const request = groupNewRequest(
      action,
      channel,
      chosen.map((c) => c.uid),
      RUZoz.loginInfo.uid ?? "",
    );
    if (!request.ok) {
      showToast("warning", request.error);
      return;
    }
    setBusy(true);
    try {
      await send(request.value);
    } catch (error) {
      showToast("error", serviceError(error));
      setBusy(false);
      return;
    }
    setBusy(false);
    close();
  };
  const title = groupNewTitle(channel);
  const shown = filterCandidates(candidates, keyword);

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && close()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-50 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="group-new"
          aria-label={title}
          className="fixed top-1/2 left-1/2 z-50 flex h-[520px] max-h-[90vh] w-[640px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 overflow-hidden rounded-xl bg-[var(--vn-bg)] shadow-2xl outline-none"
        >
          <div className="flex w-1/2 flex-col border-r border-[var(--vn-border)]">
            <div className="p-3">
              <SearchField value={keyword} onChange={setKeyword} />
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto pb-2">
              {shown.map((c) => {
                const checked = chosen.some((x) => x.uid === c.uid);
                return (
                  <button
                    key={c.uid}
                    type="button"
                    role="checkbox"
                    aria-checked={checked}
                    data-testid="group-new-candidate"
                    onClick={() => toggle(c)}
                    className="flex h-12 w-full items-center gap-3 px-4 text-left transition outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]"
                  >
                    <CheckMark checked={checked} />
                    <VnAvatar src={c.avatar} style={{ width: 32, height: 32 }} />
                    <span className="min-w-0 flex-1 truncate text-[13px] text-[var(--vn-text)]">
                      {c.name}
                    </span>
                  </button>
                );
              })}
            </div>
          </div>
          <div className="flex w-1/2 flex-col">
            <div className="px-5 pt-5 pb-2">
              <Dialog.Title className="text-[15px] font-medium text-[var(--vn-text)]">
                {title}
              </Dialog.Title>
              {chosen.length > 0 && (
                <div className="mt-1 text-[12px] text-[var(--vn-text-secondary)]">
                  {chosen.length} 人已选
                </div>
              )}
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto px-3">
              {chosen.map((c) => (
                <div key={c.uid} className="flex h-11 items-center gap-3 px-2">
                  <VnAvatar src={c.avatar} style={{ width: 28, height: 28 }} />
                  <span className="min-w-0 flex-1 truncate text-[13px] text-[var(--vn-text)]">
                    {c.name}
                  </span>
                  <button
                    type="button"
                    aria-label={`移除${c.name}`}
                    title="移除"
                    onClick={() => toggle(c)}
                    className="inline-flex h-6 w-6 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
                  >
                    <X size={14} />
                  </button>
                </div>
              ))}
            </div>
            <div className="flex justify-end gap-2 px-5 py-4">
              <button
                type="button"
                onClick={close}
                className="h-8 rounded-md px-4 text-[13px] text-[var(--vn-text)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
              >
                取消
              </button>
              <button
                type="button"
                disabled={busy}
                onClick={() => void confirm()}
                className="h-8 rounded-md bg-[var(--vn-theme)] px-4 text-[13px] font-medium text-white outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 disabled:opacity-60"
              >
                确定
              </button>
            </div>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
