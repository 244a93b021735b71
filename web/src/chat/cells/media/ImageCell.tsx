// An image message without bubble: the local picture (full file for animated images, else the
// thumbnail), else the inline data; a reserved box until then. Near the view the cell asks the
// download queue for the picture and cancels its job when it scrolls away first.

import { useEffect, useRef, useState } from "react";
import { ImageContent, MessageGif, MessageImage } from "../../../im/model/contents/media";
import type { MessageWrap } from "../../../data/message_wrap";
import type { CellContext } from "../cell_context";
import { gifBox, imageBox, imagePlaceholderBox } from "../frame/box_scaling";
import { MessageBase } from "../frame/MessageBase";
import { DOWNLOAD_MARGIN_PX, imageSources } from "./image_source";
import { ImageDownloadWatch, type WatchQueue } from "./image_download_watch";

export interface ImageCellServices<J> {
  queue: WatchQueue<J>;
  /** The queue job of the message: prioritised, reporting the new paths to the sync manager. */
  jobFor(message: MessageWrap, remoteURL: string): J;
  openViewer(message: MessageWrap, url: string): void;
}

const SPINNER_DELAY_MS = 250;

export function ImageCell<J>({
  message,
  context,
  services,
}: {
  message: MessageWrap;
  context: CellContext;
  services: ImageCellServices<J>;
}) {
  const content = message.content as MessageImage;
  const sources = imageSources(
    {
      url: content.url,
      imgData: content instanceof ImageContent ? content.previewData : "",
      localPath: message.localPath,
      thumbPath: message.thumbPath,
      messageId: message.messageID || message.clientMsgNo,
    },
    context.localFileURL,
    context.imageURL,
  );
  const size = { width: content.width || 0, height: content.height || 0 };
  const [loaded, setLoaded] = useState<{ width: number; height: number } | undefined>();
  const box =
    size.width > 0 && size.height > 0
      ? imageBox(size)
      : loaded
        ? imageBox(loaded, true)
        : imagePlaceholderBox(size);
  const holder = useRef<HTMLDivElement>(null);
  const [spinner, setSpinner] = useState(false);

  useEffect(() => {
    if (!sources.wantsDownload) return;
    const el = holder.current;
    const id = message.messageID || message.clientMsgNo;
    const watch = new ImageDownloadWatch(services.queue, id, () =>
      services.jobFor(message, sources.remote),
    );
    if (!el || typeof IntersectionObserver === "undefined") return () => watch.dispose();
    const observer = new IntersectionObserver(
      (entries) => watch.nearView(entries.some((e) => e.isIntersecting)),
      {
        rootMargin: `${DOWNLOAD_MARGIN_PX}px`,
      },
    );
    observer.observe(el);
    return () => {
      observer.disconnect();
      watch.dispose();
    };
  }, [sources.wantsDownload, sources.remote, message, services]);

  useEffect(() => {
    if (sources.picture) return;
    const timer = setTimeout(() => setSpinner(true), SPINNER_DELAY_MS);
    return () => clearTimeout(timer);
  }, [sources.picture]);

  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <div
        ref={holder}
        className="overflow-hidden rounded-xl"
        style={{ width: box.width, height: box.height }}
      >
        {sources.picture ? (
          <img
            src={sources.picture}
            alt=""
            loading={sources.lazy ? "lazy" : "eager"}
            className="h-full w-full cursor-zoom-in object-cover"
            onLoad={(e) =>
              setLoaded({
                width: e.currentTarget.naturalWidth,
                height: e.currentTarget.naturalHeight,
              })
            }
            onClick={() => services.openViewer(message, sources.full || sources.remote)}
          />
        ) : content.thumbnail ? (
          <img src={content.thumbnail} alt="" className="h-full w-full object-cover blur-md" />
        ) : (
          <div className="relative h-full w-full animate-pulse bg-[var(--vn-bg-tertiary)]">
            <span
              className={`absolute inset-0 m-auto h-6 w-6 animate-spin rounded-full border-2 border-[var(--vn-border)] border-t-[var(--vn-theme)] transition-opacity ${
                spinner ? "opacity-100" : "opacity-0"
              }`}
            />
          </div>
        )}
      </div>
    </MessageBase>
  );
}

/** A GIF message: its picture scaled into 150 × 150 px. */
export function GifCell({ message, context }: { message: MessageWrap; context: CellContext }) {
  const content = message.content as MessageGif;
  const box = gifBox({ width: content.width || 150, height: content.height || 150 });
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <img
        src={context.imageURL(content.url)}
        alt=""
        style={{ width: box.width, height: box.height }}
        className="rounded-lg"
      />
    </MessageBase>
  );
}
