// The send dialog's state: a taken file (chosen, pasted, dropped) shows as an image preview when
// its MIME type is an image's (sending waits until the preview has loaded), else as the type's
// tile with its name and size (sending possible at once). A button that offers pictures only
// passes any other file over.

import type { MessageContent } from "../im/model/message_content";
import { FileContent, ImageContent } from "../im/model/contents/media";

export interface FileSendState {
  file: File | undefined;
  fileType: "image" | "file";
  previewUrl: string;
  width: number;
  height: number;
  canSend: boolean;
  showDialog: boolean;
}

export const closedSend: FileSendState = {
  file: undefined,
  fileType: "file",
  previewUrl: "",
  width: 0,
  height: 0,
  canSend: false,
  showDialog: false,
};

export function isImageFile(file: File): boolean {
  return file.type.startsWith("image/");
}

/** What a send button takes: any file (the file button) or pictures only (the image button). */
export type SendOffer = "files" | "pictures";

export function offers(offer: SendOffer, file: File): boolean {
  return offer === "files" || isImageFile(file);
}

/** The file a paste or a drop offers: the first one, when there is any. */
export function firstFile(files: ArrayLike<File> | null | undefined): File | undefined {
  return files && files.length > 0 ? files[0] : undefined;
}

/** A file's bytes as a data URL. */
export function readAsDataURL(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === "string" ? reader.result : "");
    reader.onerror = () => reject(reader.error ?? new Error("read failed"));
    reader.readAsDataURL(file);
  });
}

/**
 * The dialog for `file`: an image waits for its data URL (`read`), any other file opens at once.
 * The image's state comes with `canSend` false until `previewLoaded`.
 */
export async function sendStateOf(
  file: File,
  read: (file: File) => Promise<string>,
): Promise<FileSendState> {
  if (!isImageFile(file))
    return { ...closedSend, file, fileType: "file", showDialog: true, canSend: true };
  const previewUrl = await read(file);
  return { ...closedSend, file, fileType: "image", previewUrl, showDialog: true };
}

/** The preview of the state's own image has loaded with its natural size. */
export function previewLoaded(
  state: FileSendState,
  previewUrl: string,
  width: number,
  height: number,
): FileSendState {
  if (state.fileType !== "image" || state.previewUrl !== previewUrl) return state;
  return { ...state, width, height, canSend: true };
}

/** What is handed to the conversation: an image content for an image, else a file content. */
export function contentToSend(state: FileSendState): MessageContent | undefined {
  if (!state.file || !state.canSend) return undefined;
  if (state.fileType === "image")
    return new ImageContent(state.file, state.previewUrl, state.width, state.height);
  return new FileContent(state.file);
}
