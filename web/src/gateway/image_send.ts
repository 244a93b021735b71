// Image sends for the gateway: the Base64 image becomes a file, its size is read from a data
// URL, and the image message goes to the group through the chat manager, which uploads the file
// before the message leaves.

import { Channel, ChannelTypeGroup } from "../im/model/channel";
import { ImageContent } from "../im/model/contents/media";
import { decodeBase64 } from "../lib/base64";
import { sendResult, type MessageSender } from "./send_result";
import type { FrontendSendResponse, GroupInfo, SendImageRequest, TopGroupInfo } from "./records";

export const DEFAULT_IMAGE_NAME = "gateway-image.png";
export const DEFAULT_IMAGE_TYPE = "image/png";

/** Standard Base64 (with padding) to bytes; throws on anything else. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const decoded = decodeBase64(text);
  if (!decoded.ok) throw new Error(decoded.error);
  return new Uint8Array(decoded.value);
}

export interface ImageSize {
  width: number;
  height: number;
}

/** The natural size of an image loaded from `url` (0 when it reports none). */
export function loadImageDimensions(url: string): Promise<ImageSize> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () =>
      resolve({ width: image.naturalWidth || 0, height: image.naturalHeight || 0 });
    image.onerror = () => reject(new Error("读取图片尺寸失败"));
    image.src = url;
  });
}

export interface ImageSendDeps {
  groups(): GroupInfo[];
  topGroup(): TopGroupInfo | null;
  send: MessageSender;
  loadImageDimensions(url: string): Promise<ImageSize>;
}

function failure(requestId: string, error: string): FrontendSendResponse {
  return { requestId, success: false, error };
}

/** Carries out an image request; rejects only with errors thrown along the way. */
export async function sendImageToGroup(
  request: SendImageRequest,
  deps: ImageSendDeps,
): Promise<FrontendSendResponse> {
  const target = request.targetId || deps.topGroup()?.channelId;
  if (!target) return failure(request.requestId, "当前没有可用的目标群");
  const group = deps.groups().find((entry) => entry.channelId === target);
  if (!group) return failure(request.requestId, "未找到目标群");

  const bytes = base64ToBytes(request.imageBase64);
  const type = request.mimeType || DEFAULT_IMAGE_TYPE;
  const file = new File([bytes], request.fileName || DEFAULT_IMAGE_NAME, { type });
  const dataUrl = `data:${type};base64,${request.imageBase64}`;
  const size = await deps.loadImageDimensions(dataUrl);
  const content = new ImageContent(file, dataUrl, size.width, size.height);
  const message = await deps.send(content, new Channel(target, ChannelTypeGroup));
  return {
    requestId: request.requestId,
    success: true,
    result: sendResult(request.requestId, "group", target, group.title, message),
  };
}
