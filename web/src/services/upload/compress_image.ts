// Large images are shrunk before upload: at most 1920 px on the longer side and, for JPEG,
// about 1 MiB (quality 0.85 stepping down by 0.1 while above 0.6). GIFs and animated WebPs go
// unchanged, and so does any image whose shrunk form is not smaller.

import { consoleLogger, type Logger } from "../../lib/log";

export const SIZE_LIMIT = 1_048_576;
export const MAX_SIDE = 1920;
const FIRST_QUALITY = 0.85;
const QUALITY_STEP = 0.1;
const LOWEST_QUALITY = 0.6;

/** A decoded picture and the drawing of it at a size. */
export interface DecodedImage {
  width: number;
  height: number;
  /** Draws the picture at `width` x `height` and encodes it; null when encoding fails. */
  encode(width: number, height: number, type: string, quality?: number): Promise<Blob | null>;
}

export type ImageDecoder = (file: Blob) => Promise<DecodedImage>;

/** The web view's decoder: an image bitmap drawn on a canvas. */
export const canvasDecoder: ImageDecoder = async (file) => {
  const bitmap = await createImageBitmap(file);
  return {
    width: bitmap.width,
    height: bitmap.height,
    encode: (width, height, type, quality) => {
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext("2d");
      if (!context) return Promise.resolve(null);
      context.drawImage(bitmap, 0, 0, width, height);
      return new Promise((resolve) => canvas.toBlob(resolve, type, quality));
    },
  };
};

function nameOf(file: Blob): string {
  return file instanceof File ? file.name : "";
}

/** RIFF....WEBPVP8X with the animation bit (value 2) of byte 20 set. */
export async function isAnimatedWebP(file: Blob): Promise<boolean> {
  const head = new Uint8Array(await file.slice(0, 32).arrayBuffer());
  const ascii = (at: number, text: string) =>
    [...text].every((ch, i) => head[at + i] === ch.charCodeAt(0));
  return (
    head.length >= 21 &&
    ascii(0, "RIFF") &&
    ascii(8, "WEBP") &&
    ascii(12, "VP8X") &&
    ((head[20] ?? 0) & 2) !== 0
  );
}

function isPNG(file: Blob): boolean {
  return file.type === "image/png" || nameOf(file).toLowerCase().endsWith(".png");
}

/** The name with its last extension replaced (or added). */
function renamed(name: string, extension: string): string {
  const base = name || "image";
  const dot = base.lastIndexOf(".");
  return (dot > 0 ? base.substring(0, dot) : base) + extension;
}

/** The target size: the longer side at most `maxSide`, both sides scaled alike and rounded. */
export function fittedSize(width: number, height: number, maxSide: number): [number, number] {
  const longer = Math.max(width, height);
  if (longer <= maxSide) return [width, height];
  const scale = maxSide / longer;
  return [Math.round(width * scale), Math.round(height * scale)];
}

/** The file to upload: a smaller re-encoding of `file`, or `file` itself. */
export async function compressImageIfNeeded(
  file: Blob,
  limit = SIZE_LIMIT,
  maxSide = MAX_SIDE,
  decode: ImageDecoder = canvasDecoder,
  log: Logger = consoleLogger("[MediaUpload]"),
): Promise<Blob> {
  try {
    if (!file.type.startsWith("image/") || file.type === "image/gif") return file;
    if (file.size <= limit) return file;
    if (await isAnimatedWebP(file)) return file;

    const image = await decode(file);
    const [width, height] = fittedSize(image.width, image.height, maxSide);
    const png = isPNG(file);
    let result: Blob | null;
    if (png) {
      result = await image.encode(width, height, "image/png");
    } else {
      let quality = FIRST_QUALITY;
      result = await image.encode(width, height, "image/jpeg", quality);
      while (result && result.size > limit && quality > LOWEST_QUALITY) {
        quality = Math.round((quality - QUALITY_STEP) * 100) / 100;
        result = await image.encode(width, height, "image/jpeg", quality);
      }
    }
    if (!result || result.size >= file.size) return file;
    const type = png ? "image/png" : "image/jpeg";
    return new File([result], renamed(nameOf(file), png ? ".png" : ".jpg"), { type });
  } catch (error) {
    log.warn("图片压缩失败，按原图上传", error);
    return file;
  }
}
