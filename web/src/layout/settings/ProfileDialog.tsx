// The own profile ("个人信息") in a dialog, opened from the drawer's header.

import { Dialog } from "@base-ui/react/dialog";
import { MeInfo } from "../../contacts";

export function ProfileDialog({ onClose }: { onClose(): void }) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="profile-dialog"
          aria-label="个人信息"
          className="fixed top-1/2 left-1/2 z-50 flex h-[520px] max-h-[90vh] w-[380px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl bg-[var(--vn-bg-secondary)] shadow-2xl outline-none"
        >
          <MeInfo onClose={onClose} />
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
