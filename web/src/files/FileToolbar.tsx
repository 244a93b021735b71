// The file button of the message toolbar. A chosen file, the first file of a paste into the
// page, or a file dropped on the conversation opens the send dialog; an image goes as an image
// message, anything else as a file message (the upload task sends the file first). Offering
// pictures only, it is the image button: its chooser lists images, and other files are passed
// over.

import { Paperclip } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ConversationContext } from "../chat";
import { consoleLogger } from "../lib/log";
import { errorMessage, showToast } from "../ui/toast";
import { FileSendDialog } from "./FileSendDialog";
import {
  closedSend,
  contentToSend,
  firstFile,
  offers,
  previewLoaded,
  readAsDataURL,
  sendStateOf,
  type FileSendState,
  type SendOffer,
} from "./send_preview";

const log = consoleLogger("【FileToolbar】");

const looks: Record<
  SendOffer,
  { label: string; accept: string | undefined; button: string; chooser: string }
> = {
  files: { label: "文件", accept: undefined, button: "toolbar-file", chooser: "file-chooser" },
  pictures: { label: "图片", accept: "image/*", button: "toolbar-image", chooser: "image-chooser" },
};

export interface FileToolbarProps {
  context: ConversationContext;
  /** Any file (the default) or pictures only. */
  offer?: SendOffer;
}

export function FileToolbar({ context, offer = "files" }: FileToolbarProps) {
  const chooser = useRef<HTMLInputElement>(null);
  const [state, setState] = useState<FileSendState>(closedSend);
  // the file offered last: an earlier image's late preview does not replace it
  const offered = useRef<File | undefined>(undefined);

  const take = useCallback(
    (file: File | undefined) => {
      if (!file || !offers(offer, file)) return;
      offered.current = file;
      sendStateOf(file, readAsDataURL)
        .then((next) => {
          if (offered.current === file) setState(next);
        })
        .catch((error: unknown) => log.error("读取文件失败", error));
    },
    [offer],
  );

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => take(firstFile(event.clipboardData?.files));
    document.addEventListener("paste", onPaste);
    context.setDragFileCallback((files) => take(firstFile(files)));
    return () => {
      document.removeEventListener("paste", onPaste);
      context.setDragFileCallback(undefined);
    };
  }, [context, take]);

  const close = () => {
    offered.current = undefined;
    setState(closedSend);
  };
  const send = () => {
    const content = contentToSend(state);
    if (!content) return;
    close();
    context.sendMessage(content).catch((error: unknown) => {
      log.error("发送文件失败", error);
      showToast("error", errorMessage(error, "发送失败"));
    });
  };

  const look = looks[offer];
  return (
    <>
      <button
        type="button"
        title={look.label}
        aria-label={look.label}
        data-testid={look.button}
        onClick={() => {
          if (chooser.current) chooser.current.value = "";
          chooser.current?.click();
        }}
        className="inline-flex h-7 w-7 items-center justify-center rounded-md text-[var(--vn-text-secondary)] outline-none transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
      >
        <Paperclip size={18} />
      </button>
      <input
        ref={chooser}
        type="file"
        accept={look.accept}
        hidden
        data-testid={look.chooser}
        onChange={(e) => take(firstFile(e.target.files))}
      />
      {state.showDialog && (
        <FileSendDialog
          state={state}
          onLoad={(url, width, height) => setState((s) => previewLoaded(s, url, width, height))}
          onClose={close}
          onSend={send}
        />
      )}
    </>
  );
}
