// Saving a picture: the native save dialog in the program; in a plain browser the picture is
// fetched and offered as the download "image.png".

import { hasNativeBridge, invoke } from "../native";

export const BROWSER_DOWNLOAD_NAME = "image.png";

export async function saveImage(url: string): Promise<void> {
  if (hasNativeBridge()) {
    await invoke("save_image_to_path", { url });
    return;
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`图片获取失败: ${response.status}`);
  const blob = await response.blob();
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = BROWSER_DOWNLOAD_NAME;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}
