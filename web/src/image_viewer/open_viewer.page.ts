// Opening the viewer on an image message: the channel's stored images with the clicked one in
// its place; the list follows changes of the channel's images while the viewer is open.

import { RUZoz } from "../core/ruzoz";
import type { MessageWrap } from "../data/message_wrap";
import { ImageContent, MessageImage } from "../im/model/contents/media";
import { viewerList, type ViewerRequest } from "./viewer_model";
import { imageViewerStore } from "./viewer_store";

function imageURL(path: string): string {
  return RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path;
}

/** What the viewer needs of the clicked message; `url` is the cell's choice (full file or remote). */
export function viewerRequestOf(message: MessageWrap, url: string): ViewerRequest {
  const content = message.content;
  const inline = content instanceof ImageContent ? content.previewData : "";
  const remotePath = content instanceof MessageImage ? content.url : "";
  const remote = remotePath ? viewerRemote(remotePath) : "";
  return {
    channelId: message.channel.channelID,
    messageSeq: message.messageSeq,
    clientMsgNo: message.clientMsgNo,
    src: url || remote || inline,
    copySource: message.localPath || message.thumbPath || remote || inline,
    saveSource: remote,
  };
}

function viewerRemote(path: string): string {
  const address = imageURL(path);
  return `${address}${address.includes("?") ? "&" : "?"}filename=image.png`;
}

/** The endpoint id under which the host registers `openImageViewer` ({message, url}). */
export const OPEN_IMAGE_VIEWER = "imageViewer.open";

export function openImageViewerWith(request: ViewerRequest): void {
  const images = RUZoz.showImages;
  const build = () => viewerList(images.getImagesByChannel(request.channelId), request, imageURL);
  const onChange = (channelId: string) => {
    if (channelId !== request.channelId || !imageViewerStore.snapshot().open) return;
    const current = imageViewerStore.snapshot().list;
    const shown = current.items[current.index]?.src;
    const next = build();
    const keep = next.items.findIndex((item) => item.src === shown);
    imageViewerStore.replaceList({ ...next, index: keep >= 0 ? keep : next.index });
  };
  imageViewerStore.open(request.channelId, build(), () =>
    RUZoz.mittBus.off("images-list-changed", onChange),
  );
  RUZoz.mittBus.on("images-list-changed", onChange);
}

/** The image cells' `openViewer`. */
export function openImageViewer(message: MessageWrap, url: string): void {
  openImageViewerWith(viewerRequestOf(message, url));
}

export function closeImageViewer(): void {
  imageViewerStore.close();
}
