// The full-screen image viewer with its save and copy menu, and the clipboard routine.

export { ImageViewer } from "./ImageViewer";
export {
  OPEN_IMAGE_VIEWER,
  openImageViewer,
  openImageViewerWith,
  closeImageViewer,
} from "./open_viewer.page";
export { copyImageToClipboard } from "./clipboard.page";
export { saveImage } from "./save_image.page";
export { ImageViewerHost } from "./ImageViewerHost.page";
