// The full-screen image viewer with its save and copy menu, and the clipboard routine.

export { ImageViewer } from "./ImageViewer";
export { openImageViewer, openImageViewerWith, closeImageViewer } from "./open_viewer";
export { copyImageToClipboard } from "./page_clipboard";
export { saveImage } from "./save_image";
export { ImageViewerHost, OPEN_IMAGE_VIEWER } from "./ImageViewerHost";
