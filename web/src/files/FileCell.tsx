// A file message: the kind's tile, the name on one line, the size, and a download mark while
// the pointer is over the card; a click saves the file where the user picks.

import { Download } from "lucide-react";
import { MessageBase, MessageTrail, type CellProps } from "../chat";
import { FileContent } from "../im/model/contents/media";
import { fileLookOf, fileSizeText } from "./file_types";
import { FileTile } from "./FileTile";

export interface FileCellProps extends CellProps {
  /** Saves the file at the content path `url` named `name`. */
  save(url: string, name: string): void;
}

export function FileCell({ message, context, save }: FileCellProps) {
  const content = message.content instanceof FileContent ? message.content : new FileContent();
  const look = fileLookOf(content.name);
  const own = message.send;
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <button
        type="button"
        data-testid="file-card"
        data-file-name={content.name}
        onClick={() => save(content.url, content.name)}
        className={`group relative flex w-64 rounded-xl px-3 py-2.5 text-left shadow-sm outline-none transition focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] ${
          own ? "bg-[var(--vn-theme)] text-white" : "bg-[var(--vn-bg)] text-[var(--vn-text)]"
        }`}
      >
        <span className="flex w-full items-center gap-3">
          <FileTile icon={look.icon} color={look.cellColor} size={40} />
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="truncate text-[14px] leading-5 select-text" title={content.name}>
              {content.name}
            </span>
            <span
              className={`flex items-center justify-between text-xs ${own ? "text-white/80" : "text-[var(--vn-text-secondary)]"}`}
            >
              {fileSizeText(content.size)}
              <MessageTrail
                message={message}
                timeStyle={{ color: own ? "rgba(255,255,255,0.8)" : "var(--vn-text-secondary)" }}
                statusStyle={own ? { color: "rgba(255,255,255,0.9)" } : undefined}
              />
            </span>
          </span>
          <Download
            size={18}
            aria-hidden
            data-testid="file-download-mark"
            className={`shrink-0 opacity-0 transition group-hover:opacity-100 ${
              own ? "text-white" : "text-[var(--vn-text-secondary)]"
            }`}
          />
        </span>
      </button>
    </MessageBase>
  );
}
