// The file card and the file button as the page registers them: saving goes through the save
// dialog, the HTTP plug-in and the fs plug-in of the program, with the login token only for
// the chat service's own addresses.

import type { CellProps, ConversationContext } from "../chat";
import { RUZoz } from "../core/ruzoz";
import { hasNativeBridge } from "../native";
import { save } from "../native/dialog";
import { writeFile } from "../native/fs";
import { httpFetch } from "../native/http";
import { showToast } from "../ui/toast";
import { FileCell } from "./FileCell";
import { downloadAddress, saveReceivedFile, type FileSaveDeps } from "./file_download";
import { FileToolbar } from "./FileToolbar";

const pageSaveDeps: FileSaveDeps = {
  chooseSavePath: (defaultPath, title) => save({ title, defaultPath }),
  get: async (url, withToken) => {
    const token = withToken ? RUZoz.apiClient.token() : undefined;
    const answer = await httpFetch({
      url,
      method: "GET",
      headers: token ? [["token", token]] : [],
    });
    return {
      status: answer.status,
      ok: answer.status >= 200 && answer.status < 300,
      body: answer.body,
    };
  },
  isServiceAddress: (url) => RUZoz.apiClient.isServiceAddress(url),
  write: (path, bytes) => writeFile(path, bytes),
  toastSuccess: (text) => showToast("success", text),
  toastError: (text) => showToast("error", text),
};

export function PageFileCell(props: CellProps) {
  return (
    <FileCell
      {...props}
      save={(url, name) => {
        const address = downloadAddress(props.context.imageURL(url), name);
        if (!hasNativeBridge()) {
          props.context.openExternal(address);
          return;
        }
        void saveReceivedFile(address, name, pageSaveDeps);
      }}
    />
  );
}

export function PageFileToolbar({ context }: { context: ConversationContext }) {
  return <FileToolbar context={context} />;
}
