// The avatar cropper's settings and arithmetic: a 262 px canvas inside a 70 px white border at
// 60 % opacity with a circular window, the picture zoomed 1.2 times; what part of the picture
// the window shows at first; and the PNG file made of the cropped picture.

export const AVATAR_EDITOR = {
  width: 262,
  height: 262,
  border: 70,
  borderColor: [255, 255, 255, 0.6] as [number, number, number, number],
  borderRadius: 280,
  scale: 1.2,
  rotate: 0,
} as const;

export const GROUP_AVATAR_FILE_NAME = "channelAvatarPicture.png";

export interface Size {
  width: number;
  height: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The editor's outer size: the canvas with its border on every side. */
export function editorOuterSize(settings: typeof AVATAR_EDITOR = AVATAR_EDITOR): Size {
  return {
    width: settings.width + 2 * settings.border,
    height: settings.height + 2 * settings.border,
  };
}

/**
 * The part of a picture (fractions of its width and height) that the window shows with the
 * picture centred: the picture covers the canvas, then is zoomed by `scale`.
 */
export function centredCropRect(picture: Size, canvas: Size, scale: number): Rect {
  if (picture.width <= 0 || picture.height <= 0 || scale <= 0) {
    return { x: 0, y: 0, width: 1, height: 1 };
  }
  const cover = Math.max(canvas.width / picture.width, canvas.height / picture.height) * scale;
  const width = Math.min(1, canvas.width / (picture.width * cover));
  const height = Math.min(1, canvas.height / (picture.height * cover));
  return { x: (1 - width) / 2, y: (1 - height) / 2, width, height };
}

/** A fractional rectangle in whole pixels of the picture, kept inside it. */
export function cropPixels(rect: Rect, picture: Size): Rect {
  const x = Math.max(0, Math.round(rect.x * picture.width));
  const y = Math.max(0, Math.round(rect.y * picture.height));
  const width = Math.min(picture.width - x, Math.round(rect.width * picture.width));
  const height = Math.min(picture.height - y, Math.round(rect.height * picture.height));
  return { x, y, width: Math.max(0, width), height: Math.max(0, height) };
}

/** The cropped canvas as the PNG file that is uploaded; none when no PNG could be made. */
export function canvasToPngFile(
  canvas: Pick<HTMLCanvasElement, "toBlob">,
  name = GROUP_AVATAR_FILE_NAME,
): Promise<File | undefined> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => {
        resolve(blob ? new File([blob], name, { type: "image/png" }) : undefined);
      }, "image/png");
    } catch {
      resolve(undefined);
    }
  });
}
