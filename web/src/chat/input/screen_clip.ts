// The screen clip: the native command starts the system's clip tool and returns at once; the
// clipped image lands on the clipboard and is pasted like any other image.

export const SCREEN_CLIP_ERROR = "截图功能暂不可用: ";

/** Runs the clip command; a rejection gives the error text to show. */
export async function takeScreenClip(
  invoke: (cmd: string) => Promise<unknown>,
): Promise<string | undefined> {
  try {
    await invoke("take_screenshot");
    return undefined;
  } catch (error) {
    const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
    return SCREEN_CLIP_ERROR + (text || "未知错误");
  }
}
