// The user's own profile as the sign-in record holds it, opened from the drawer's header.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { RUZoz } from "../../core/ruzoz";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { VnAvatar } from "../../services/avatar/VnAvatar";

function Field({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex h-10 items-center justify-between border-b border-[var(--vn-border)] text-[14px] last:border-b-0">
      <span className="text-[var(--vn-text)]">{label}</span>
      <span className="text-[var(--vn-text-secondary)]">{value}</span>
    </div>
  );
}

export function ProfileDialog({ onClose }: { onClose(): void }) {
  const info = RUZoz.loginInfo;
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Popup
          data-testid="profile-dialog"
          className="fixed top-1/2 left-1/2 z-50 flex w-[380px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 rounded-xl bg-[var(--vn-bg)] p-6 shadow-2xl outline-none"
        >
          <div className="flex items-center justify-between">
            <Dialog.Title className="text-[16px] font-semibold text-[var(--vn-text)]">
              个人信息
            </Dialog.Title>
            <Dialog.Close
              aria-label="关闭"
              className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
            >
              <X size={16} />
            </Dialog.Close>
          </div>
          <div className="flex justify-center">
            <VnAvatar
              channel={new Channel(info.uid ?? "", ChannelTypePerson)}
              style={{ width: 72, height: 72 }}
            />
          </div>
          <div>
            <Field label="名字" value={info.name || "未命名"} />
            <Field label="短号" value={info.shortNo} />
            <Field label="性别" value={info.sex === 1 ? "男" : "女"} />
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
