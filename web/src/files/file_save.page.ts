// Saving a received file from the page: the save dialog, then the program's download straight
// into the chosen file (the page never holds the bytes), with the login token only for the chat
// service's own addresses. Outside the program the address opens instead.

import { RUZoz } from "../core/ruzoz";
import { hasNativeBridge, invoke } from "../native";
import { save } from "../native/dialog";
import { showToast } from "../ui/toast";
import { downloadAddress, saveReceivedFile, type FileSaveDeps } from "./file_download";

const pageSaveDeps: FileSaveDeps = {
  chooseSavePath: (defaultPath, title) => save({ title, defaultPath }),
  saveFromURL: async (url, path, withToken) => {
    const token = withToken ? RUZoz.apiClient.token() : undefined;
    const answer = await invoke<{ status: number }>("save_file_from_url", {
      url,
      path,
      ...(token ? { token } : {}),
    });
    return answer.status;
  },
  isServiceAddress: (url) => RUZoz.apiClient.isServiceAddress(url),
  toastSuccess: (text) => showToast("success", text),
  toastError: (text) => showToast("error", text),
};

/**
 * Saves the received file named `name` at the absolute address `url`: in the program where the
 * user chooses in the save dialog; elsewhere its address opens with `openExternal`.
 */
export async function saveReceivedFileOnPage(
  url: string,
  name: string,
  openExternal: (address: string) => void,
): Promise<void> {
  if (!hasNativeBridge()) {
    openExternal(downloadAddress(url, name));
    return;
  }
  await saveReceivedFile(url, name, pageSaveDeps);
}
