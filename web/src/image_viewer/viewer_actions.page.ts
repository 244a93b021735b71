// The viewer menu's items: the native save and copy in the program (a rejection is the
// caller's to log), the page's download and clipboard elsewhere.

import { hasNativeBridge, invoke } from "../native";
import { copyImageToClipboard as pageCopy } from "./clipboard.page";
import { saveImage } from "./save_image.page";
import type { ViewerMenu } from "./viewer_store";

/** What the menu items do (tests give their own). */
export interface ViewerActions {
  save(menu: ViewerMenu): Promise<unknown>;
  copy(menu: ViewerMenu): Promise<unknown>;
}

export const pageViewerActions: ViewerActions = {
  save: (menu) => saveImage(menu.saveSource || menu.src),
  copy: (menu) =>
    hasNativeBridge()
      ? invoke("copy_image_to_clipboard", { url: menu.copySource || menu.src })
      : pageCopy(menu.copySource || menu.src),
};
