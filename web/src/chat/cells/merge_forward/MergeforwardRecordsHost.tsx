// The dialog with the record list of the merged-forward card that was clicked last.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useSyncExternalStore } from "react";
import { MergeforwardMessageList } from "./MergeforwardCell";
import { closeMergeforwardRecords, onRecordsChange, openRecords } from "./records_store";

export function MergeforwardRecordsHost() {
  const open = useSyncExternalStore(onRecordsChange, openRecords);
  return (
    <Dialog.Root open={open !== undefined} onOpenChange={(o) => !o && closeMergeforwardRecords()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Popup
          data-testid="merge-forward-records"
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[80vh] w-[480px] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-lg bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-xl outline-none"
        >
          <Dialog.Close
            aria-label="关闭"
            className="absolute top-2 right-2 z-10 flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
          >
            <X size={16} />
          </Dialog.Close>
          <div className="min-h-0 flex-1 overflow-y-auto">
            {open && <MergeforwardMessageList message={open.message} context={open.context} />}
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
