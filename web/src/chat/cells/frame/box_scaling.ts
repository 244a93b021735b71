// Picture boxes: an image scaled into a maximum width and height keeping its ratio, and the
// bounds each kind of cell uses.

export interface Size {
  width: number;
  height: number;
}

/**
 * A landscape picture wider than `maxWidth` is scaled to that width, a portrait one higher than
 * `maxHeight` to that height, a square one wider than `maxWidth` to `maxWidth` square; anything
 * else keeps its size.
 */
export function scaleInto(size: Size, maxWidth: number, maxHeight: number): Size {
  const { width, height } = size;
  if (width > height && width > maxWidth) {
    return { width: maxWidth, height: (height * maxWidth) / width };
  }
  if (height > width && height > maxHeight) {
    return { width: (width * maxHeight) / height, height: maxHeight };
  }
  if (width === height && width > maxWidth) return { width: maxWidth, height: maxWidth };
  return { width, height };
}

export const IMAGE_MAX_HEIGHT = 320;
export const IMAGE_PLACEHOLDER: Size = { width: 160, height: 120 };
export const IMAGE_MIN: Size = { width: 60, height: 40 };

/** The widest box of an image: 420 px for panoramas (ratio 2.2 and above), else 250 px. */
export function imageMaxWidth(size: Size): number {
  return size.height > 0 && size.width / size.height >= 2.2 ? 420 : 250;
}

/** The image cell's box from the content's sizes, or from the loaded picture's. */
export function imageBox(size: Size, fromLoadedPicture = false): Size {
  const box = scaleInto(size, imageMaxWidth(size), IMAGE_MAX_HEIGHT);
  if (!fromLoadedPicture) return box;
  return {
    width: Math.max(box.width, IMAGE_MIN.width),
    height: Math.max(box.height, IMAGE_MIN.height),
  };
}

/** The box reserved before the picture is there: the scaled size, else 160 × 120. */
export function imagePlaceholderBox(size: Size): Size {
  return size.width > 0 && size.height > 0 ? imageBox(size) : IMAGE_PLACEHOLDER;
}

export const gifBox = (size: Size): Size => scaleInto(size, 150, 150);
export const videoBox = (size: Size): Size => scaleInto(size, 380, 380);
export const mergeForwardImageBox = (size: Size): Size => scaleInto(size, 250, 250);
