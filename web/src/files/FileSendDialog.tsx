// The send dialog: "发送图片" with the picture at most 240 × 240 px, or "发送文件" with the
// kind's tile, the name and the size; "取消" and "发送" (grey until sending is possible). Enter
// sends when possible and Escape closes, and neither goes further into the page; the close
// mark and the dimmed background close it too.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useRef } from "react";
import { fileLookOf, fileSizeText } from "./file_types";
import { FileTile } from "./FileTile";
import type { FileSendState } from "./send_preview";

export interface FileSendDialogProps {
  state: FileSendState;
  onLoad(previewUrl: string, width: number, height: number): void;
  onSend(): void;
  onClose(): void;
}

export function FileSendDialog({ state, onLoad, onSend, onClose }: FileSendDialogProps) {
  const popup = useRef<HTMLDivElement>(null);
  const name = state.file?.name ?? "";
  const look = fileLookOf(name);
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop
          className="fixed inset-0 z-50 bg-[var(--vn-scrim)]"
          data-testid="file-dialog-backdrop"
        />
        <Dialog.Popup
          ref={popup}
          initialFocus={popup}
          data-testid="file-dialog"
          className="fixed top-1/2 left-1/2 z-50 w-[360px] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-xl outline-none"
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              e.stopPropagation();
              if (state.canSend) onSend();
            } else if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              onClose();
            }
          }}
        >
          <div className="flex h-12 items-center justify-between border-b border-[var(--vn-border)] px-4">
            <Dialog.Title className="text-[15px] font-medium">
              发送{state.fileType === "image" ? "图片" : "文件"}
            </Dialog.Title>
            <Dialog.Close
              aria-label="关闭"
              className="flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
            >
              <X size={16} />
            </Dialog.Close>
          </div>
          <div className="flex min-h-[160px] items-center justify-center px-4 py-5">
            {state.fileType === "image" ? (
              <img
                src={state.previewUrl}
                alt=""
                className="max-h-[240px] max-w-[240px] rounded-md object-contain"
                onLoad={(e) =>
                  onLoad(
                    state.previewUrl,
                    e.currentTarget.naturalWidth,
                    e.currentTarget.naturalHeight,
                  )
                }
              />
            ) : (
              <div className="flex w-full items-center gap-3 rounded-lg bg-[var(--vn-bg-secondary)] p-3">
                <FileTile icon={look.icon} color={look.tileColor} size={48} />
                <div className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate text-[14px]" title={name}>
                    {name}
                  </span>
                  <span className="text-xs text-[var(--vn-text-secondary)]">
                    {fileSizeText(state.file?.size ?? 0)}
                  </span>
                </div>
              </div>
            )}
          </div>
          <div className="flex justify-end gap-2 border-t border-[var(--vn-border)] px-4 py-3">
            <button
              type="button"
              onClick={onClose}
              className="h-8 rounded-md px-4 text-sm hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
            >
              取消
            </button>
            <button
              type="button"
              disabled={!state.canSend}
              onClick={onSend}
              className="h-8 rounded-md bg-[var(--vn-theme)] px-5 text-sm text-white transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 focus-visible:outline-none disabled:cursor-not-allowed disabled:bg-[var(--vn-border)] disabled:text-[var(--vn-text-secondary)]"
            >
              发送
            </button>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
