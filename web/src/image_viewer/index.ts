// The full-screen image viewer with its save and copy menu, and the clipboard routine.

export { ImageViewer } from "./ImageViewer";
export {
  OPEN_IMAGE_VIEWER,
  openImageViewer,
  openImageViewerWith,
  closeImageViewer,
} from "./open_viewer";
export { copyImageToClipboard } from "./page_clipboard";
export { saveImage } from "./save_image";
export { ImageViewerHost } from "./ImageViewerHost";
