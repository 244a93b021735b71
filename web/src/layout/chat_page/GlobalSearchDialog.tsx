// The chat page's search dialog (680 px wide, at least 520 px high): closes on its close
// button, on a click outside and after a result is opened.

import { Dialog } from "@base-ui/react/dialog";
import { GlobalSearch } from "../../search/GlobalSearch";
import { useSearchClick } from "../../search/use_search_click.page";

export function GlobalSearchDialog({ onClose }: { onClose(): void }) {
  const onClick = useSearchClick(onClose);
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="global-search"
          className="fixed top-1/2 left-1/2 z-50 flex h-[min(620px,90vh)] min-h-[520px] w-[680px] max-w-[96vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-2xl outline-none"
        >
          <Dialog.Title className="sr-only">搜索</Dialog.Title>
          <GlobalSearch onClose={onClose} onClick={onClick} />
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
