// The send preview: "发送图片", the picture at most 240 × 240 px, "取消" and "发送" (grey until
// the preview has loaded). Enter sends when possible; Escape, the close icon and the backdrop
// close it.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useRef } from "react";

export interface ImageDialogProps {
  onSend(): void;
  onLoad(width: number, height: number): void;
  onClose(): void;
  canSend: boolean;
  fileType: "image";
  previewUrl: string;
  file: File | undefined;
}

const fileTypeTitle: Record<ImageDialogProps["fileType"], string> = { image: "图片" };

export function ImageDialog({
  onSend,
  onLoad,
  onClose,
  canSend,
  fileType,
  previewUrl,
}: ImageDialogProps) {
  // The dialog itself takes the focus, so Enter reaches it and no button looks chosen.
  const popup = useRef<HTMLDivElement>(null);
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop
          className="fixed inset-0 z-50 bg-black/40"
          data-testid="image-dialog-backdrop"
        />
        <Dialog.Popup
          ref={popup}
          initialFocus={popup}
          className="fixed left-1/2 top-1/2 z-50 w-[360px] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-xl outline-none"
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            if (canSend) onSend();
          }}
          data-testid="image-dialog"
        >
          <div className="flex h-12 items-center justify-between border-b border-[var(--vn-border)] px-4">
            <Dialog.Title className="text-[15px] font-medium">
              发送{fileTypeTitle[fileType]}
            </Dialog.Title>
            <Dialog.Close
              aria-label="关闭"
              className="flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] hover:bg-[var(--vn-hover)]"
            >
              <X size={16} />
            </Dialog.Close>
          </div>
          <div className="flex min-h-[160px] items-center justify-center px-4 py-5">
            <img
              src={previewUrl}
              alt=""
              className="max-h-[240px] max-w-[240px] rounded-md object-contain"
              onLoad={(e) => onLoad(e.currentTarget.naturalWidth, e.currentTarget.naturalHeight)}
            />
          </div>
          <div className="flex justify-end gap-2 border-t border-[var(--vn-border)] px-4 py-3">
            <button
              type="button"
              onClick={onClose}
              className="h-8 rounded-md px-4 text-sm hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
            >
              取消
            </button>
            <button
              type="button"
              disabled={!canSend}
              onClick={onSend}
              className="h-8 rounded-md bg-[var(--vn-theme)] px-5 text-sm text-white transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 disabled:cursor-not-allowed disabled:bg-[var(--vn-border)] disabled:text-[var(--vn-text-secondary)]"
            >
              发送
            </button>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
