// The send preview's state: a taken file (chosen, pasted, dropped) is shown when it is an
// image, read as a data URL; "发送" becomes possible once the preview has loaded and recorded
// the picture's natural size.

import { ImageContent } from "../im/model/contents/media";

export interface SendPreviewState {
  file: File | undefined;
  fileType: "image";
  previewUrl: string;
  width: number;
  height: number;
  canSend: boolean;
  showDialog: boolean;
}

export const emptyPreview: SendPreviewState = {
  file: undefined,
  fileType: "image",
  previewUrl: "",
  width: 0,
  height: 0,
  canSend: false,
  showDialog: false,
};

export function isImageFile(file: File | undefined): file is File {
  return !!file && file.type.startsWith("image/");
}

/** The file a paste or a drop offers: the first one, when there is any. */
export function firstFile(files: ArrayLike<File> | null | undefined): File | undefined {
  return files && files.length > 0 ? files[0] : undefined;
}

export function readAsDataURL(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === "string" ? reader.result : "");
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

/** The preview of `file`, or none for a file that is not an image. */
export async function previewOf(
  file: File | undefined,
  read: (file: File) => Promise<string> = readAsDataURL,
): Promise<SendPreviewState | undefined> {
  if (!isImageFile(file)) return undefined;
  const previewUrl = await read(file);
  return { ...emptyPreview, file, previewUrl, showDialog: true };
}

export function previewLoaded(state: SendPreviewState, width: number, height: number) {
  return { ...state, width, height, canSend: true };
}

/** The content handed to the conversation: the IM client's upload task sends the file first. */
export function imageContentOf(state: SendPreviewState): ImageContent | undefined {
  if (!state.file || !state.canSend) return undefined;
  return new ImageContent(state.file, state.previewUrl, state.width, state.height);
}
