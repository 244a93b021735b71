// The user page in its dialog: the header card, the user-information sections, and "发送消息" or
// "添加好友"; the remark editor and the friend request replace it while they are open.

import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import { useProviderListener } from "../data/use_provider_listener";
import type { Channel } from "../im/model/channel";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { showToast } from "../ui/toast";
import { Sections } from "../ui/list_items/Sections";
import { Spinner } from "../ui/Spinner";
import { serviceError, userInfoPort } from "./ports.page";
import { SubPage } from "./SubPage";
import { remarkToSave } from "./user_info_model";
import { UserInfoVM } from "./user_info_vm";

export interface UserInfoProps {
  uid: string;
  fromChannel?: Channel;
  vercode?: string;
  onClose(): void;
}

type View = "main" | "remark" | "apply";

export function UserInfo({ uid, fromChannel, vercode, onClose }: UserInfoProps) {
  const vm = useProviderListener(() => new UserInfoVM(uid, fromChannel, vercode, userInfoPort()));
  const [view, setView] = useState<View>("main");
  useEffect(() => {
    const show = () => setView("remark");
    RUZoz.mittBus.on("userinfo-show-remark-edit", show);
    return () => RUZoz.mittBus.off("userinfo-show-remark-edit", show);
  }, []);

  return (
    <div
      className="flex h-[560px] max-h-[86vh] w-[380px] flex-col bg-[var(--vn-bg-secondary)]"
      data-testid="user-info"
    >
      {view === "remark" ? (
        <RemarkEditor vm={vm} onDone={() => setView("main")} />
      ) : view === "apply" ? (
        <FriendRequestPage vm={vm} onBack={() => setView("main")} onSent={onClose} />
      ) : !vm.loaded ? (
        <div className="flex flex-1 items-center justify-center px-6 text-center text-sm text-[var(--vn-text-secondary)]">
          {vm.loadError ?? <Spinner size={28} />}
        </div>
      ) : (
        <UserPageBody vm={vm} onClose={onClose} onApply={() => setView("apply")} />
      )}
    </div>
  );
}

function UserPageBody({
  vm,
  onClose,
  onApply,
}: {
  vm: UserInfoVM;
  onClose(): void;
  onApply(): void;
}) {
  const icon = vm.identityIcon;
  const sections = vm.isSelf
    ? []
    : RUZoz.shared.userInfos({
        uid: vm.uid,
        channelInfo: vm.channelInfo,
        fromChannel: vm.fromChannel,
        fromSubscriberOfUser: vm.fromSubscriberOfUser,
        isSelf: vm.isSelf,
        refresh: () => void vm.reload(),
      });
  const action = vm.action;
  return (
    <>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="flex items-center gap-4 bg-[var(--vn-bg)] px-5 pt-10 pb-5">
          <VnAvatar channel={vm.personChannel()} style={{ width: 60, height: 60 }} />
          <div className="min-w-0 flex-1">
            <div className="flex items-center gap-1">
              <span
                className="truncate text-[17px] font-medium text-[var(--vn-text)]"
                data-testid="user-info-name"
              >
                {vm.displayName}
              </span>
              {icon && (
                <img
                  src={icon.icon}
                  alt="官方"
                  title="官方"
                  style={{ width: icon.width, height: icon.height }}
                />
              )}
            </div>
            {vm.nameLines(RUZoz.config.appName).map((line) => (
              <div
                key={line}
                className="truncate text-[13px] leading-5 text-[var(--vn-text-secondary)]"
              >
                {line}
              </div>
            ))}
          </div>
        </div>
        <Sections sections={sections} />
      </div>
      {action && (
        <div className="flex-none bg-[var(--vn-bg)] px-5 py-4">
          <button
            type="button"
            data-testid="user-info-action"
            onClick={() => {
              if (action === "sendMessage") {
                onClose();
                RUZoz.endpoints.showConversation(vm.personChannel());
              } else onApply();
            }}
            className="h-10 w-full rounded-lg bg-[var(--vn-theme)] text-[14px] font-medium text-white transition outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1"
          >
            {action === "sendMessage" ? "发送消息" : "添加好友"}
          </button>
        </div>
      )}
    </>
  );
}

function RemarkEditor({ vm, onDone }: { vm: UserInfoVM; onDone(): void }) {
  const current = vm.names.remark;
  const [typed, setTyped] = useState<string | undefined>();
  const [saving, setSaving] = useState(false);
  const save = async () => {
    setSaving(true);
    try {
      await RUZoz.apiClient.put("friend/remark", {
        uid: vm.uid,
        remark: remarkToSave(typed, current),
      });
      void vm.reload();
      void RUZoz.dataSource.contactsSync().catch(() => {});
    } catch (error) {
      showToast("error", serviceError(error));
    }
    setSaving(false);
    onDone();
  };
  return (
    <SubPage
      title="设置备注"
      onBack={onDone}
      action={{ title: "保存", onClick: () => void save(), disabled: saving }}
    >
      <div className="px-4 py-4">
        <textarea
          rows={3}
          autoFocus
          defaultValue={current}
          placeholder="设置备注"
          aria-label="设置备注"
          onChange={(e) => setTyped(e.target.value)}
          className="block w-full resize-none rounded-lg bg-[var(--vn-bg)] px-3 py-2 text-[14px] leading-6 text-[var(--vn-text)] outline-none placeholder:text-[var(--vn-text-secondary)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
        />
      </div>
    </SubPage>
  );
}

function FriendRequestPage({
  vm,
  onBack,
  onSent,
}: {
  vm: UserInfoVM;
  onBack(): void;
  onSent(): void;
}) {
  const [text, setText] = useState(() => vm.greeting());
  const [sending, setSending] = useState(false);
  const send = async () => {
    setSending(true);
    try {
      await RUZoz.apiClient.post("friend/apply", {
        to_uid: vm.uid,
        remark: text,
        vercode: vm.vercode,
      });
      setSending(false);
      onSent();
    } catch (error) {
      showToast("error", serviceError(error));
      setSending(false);
    }
  };
  return (
    <SubPage
      title="申请添加朋友"
      onBack={onBack}
      action={{ title: "完成", onClick: () => void send(), disabled: !text, loading: sending }}
    >
      <div className="px-4 py-4">
        <div className="mb-2 text-[13px] text-[var(--vn-text-secondary)]">发送添加朋友申请</div>
        <textarea
          rows={4}
          value={text}
          aria-label="发送添加朋友申请"
          onChange={(e) => setText(e.target.value)}
          className="block w-full resize-none rounded-lg bg-[var(--vn-bg)] px-3 py-2 text-[14px] leading-6 text-[var(--vn-text)] outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
        />
      </div>
    </SubPage>
  );
}
