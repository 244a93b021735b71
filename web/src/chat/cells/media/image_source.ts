// Which picture an image cell shows and whether it asks for a download: local files first (the
// full file for animated images, the thumbnail for others), else the inline data of an image
// sent from this device; the remote address is for downloads and the viewer only.

export interface ImageSourceInput {
  /** The content's `url`. */
  url: string;
  /** The inline data of an image not yet uploaded. */
  imgData: string;
  localPath: string | null | undefined;
  thumbPath: string | null | undefined;
  /** The message's id for the download queue: `messageID`, else `clientMsgNo`. */
  messageId: string;
}

export interface ImageSources {
  thumb: string;
  full: string;
  /** The remote picture: the image address with "filename=image.png". */
  remote: string;
  picture: string;
  animated: boolean;
  /** Pictures that are not animated load lazily. */
  lazy: boolean;
  /** The cell queues a download once it comes within 200 px of the view. */
  wantsDownload: boolean;
}

export const DOWNLOAD_MARGIN_PX = 200;

/** `url` followed by "filename=image.png" after "?" or "&". */
export function withImageFilename(url: string): string {
  if (!url) return "";
  return `${url}${url.includes("?") ? "&" : "?"}filename=image.png`;
}

export function isAnimatedImage(url: string, localPath: string | null | undefined): boolean {
  if (/\.gif/i.test(url)) return true;
  const path = (localPath ?? "").toLowerCase();
  return path.endsWith(".gif") || path.endsWith(".webp") || path.endsWith(".avif");
}

export function imageSources(
  input: ImageSourceInput,
  localFileURL: (path: string) => string,
  imageURL: (path: string) => string,
): ImageSources {
  const thumb = input.thumbPath ? localFileURL(input.thumbPath) : "";
  const full = input.localPath ? localFileURL(input.localPath) : "";
  const animated = isAnimatedImage(input.url, input.localPath);
  const picture = animated ? full || thumb || input.imgData : thumb || full || input.imgData;
  return {
    thumb,
    full,
    remote: input.url ? withImageFilename(imageURL(input.url)) : "",
    picture,
    animated,
    lazy: !animated,
    wantsDownload: !thumb && !full && !!input.url && !!input.messageId,
  };
}
