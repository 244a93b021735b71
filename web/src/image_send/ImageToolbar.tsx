// The image button of the message toolbar. A chosen, pasted (anywhere in the page) or dropped
// image opens the send preview; sending hands an image content to the conversation.

import { Paperclip } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ConversationContext } from "../chat";
import { errorMessage, showToast } from "../ui/toast";
import { consoleLogger } from "../lib/log";
import { ImageDialog } from "./ImageDialog";
import {
  emptyPreview,
  firstFile,
  imageContentOf,
  previewLoaded,
  previewOf,
  type SendPreviewState,
} from "./send_preview";

const log = consoleLogger("【ImageToolbar】");

export function ImageToolbar({ context }: { context: ConversationContext }) {
  const chooser = useRef<HTMLInputElement>(null);
  const [state, setState] = useState<SendPreviewState>(emptyPreview);

  const take = useCallback((file: File | undefined) => {
    previewOf(file)
      .then((preview) => preview && setState(preview))
      .catch((error: unknown) => log.error("读取图片失败", error));
  }, []);

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      const file = firstFile(event.clipboardData?.files);
      if (!file) return;
      take(file);
    };
    document.addEventListener("paste", onPaste);
    context.setDragFileCallback((files) => take(firstFile(files)));
    return () => {
      document.removeEventListener("paste", onPaste);
      context.setDragFileCallback(undefined);
    };
  }, [context, take]);

  const close = () => setState(emptyPreview);
  const send = () => {
    const content = imageContentOf(state);
    if (!content) return;
    close();
    context.sendMessage(content).catch((error: unknown) => {
      log.error("发送图片失败", error);
      showToast("error", errorMessage(error, "发送失败"));
    });
  };

  return (
    <>
      <button
        type="button"
        title="图片"
        aria-label="图片"
        onClick={() => {
          if (chooser.current) chooser.current.value = "";
          chooser.current?.click();
        }}
        className="inline-flex h-8 w-8 items-center justify-center rounded-md text-[var(--vn-text-secondary)] outline-none transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
      >
        <Paperclip size={18} />
      </button>
      <input
        ref={chooser}
        type="file"
        accept="image/*"
        hidden
        data-testid="image-file"
        onChange={(e) => take(firstFile(e.target.files))}
      />
      {state.showDialog && (
        <ImageDialog
          canSend={state.canSend}
          fileType={state.fileType}
          previewUrl={state.previewUrl}
          file={state.file}
          onLoad={(width, height) => setState((s) => previewLoaded(s, width, height))}
          onClose={close}
          onSend={send}
        />
      )}
    </>
  );
}
