// What a click on a search result does: open the conversation (located at the message for a
// message result) or save the file where the user chooses.

import type { ChannelRef } from "../core/im_link";
import type { ShowConversationOptions } from "../core/endpoint_common";
import { fileOf, type SearchChannel, type SearchMessage } from "./search_records";
import { stripMarks } from "./highlight";

export type SearchKind = "contacts" | "group" | "message" | "file";

export interface SearchClickDeps {
  showConversation(channel: ChannelRef, opts?: ShowConversationOptions): void;
  /** The common data source's address of a stored path. */
  imageURL(path: string): string;
  desktop: boolean;
  /** The save dialog: the chosen path or null. */
  saveDialog(options: { title: string; defaultPath: string }): Promise<string | null>;
  /** GET: the status and the body. */
  fetchBytes(url: string): Promise<{ ok: boolean; status: number; body: Uint8Array }>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  openWindow(url: string): void;
  toast(type: "success" | "error", text: string): void;
}

/** The file's address with "filename=" and the encoded name added to its query. */
export function fileDownloadURL(base: string, name: string): string {
  return `${base}${base.includes("?") ? "&" : "?"}filename=${encodeURIComponent(name)}`;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

async function saveFile(message: SearchMessage, deps: SearchClickDeps): Promise<void> {
  const file = fileOf(message);
  const name = stripMarks(file.name);
  const url = fileDownloadURL(deps.imageURL(file.url), name);
  if (!deps.desktop) {
    deps.openWindow(url);
    return;
  }
  try {
    const path = await deps.saveDialog({ title: "保存文件", defaultPath: name });
    if (!path) return;
    const answer = await deps.fetchBytes(url);
    if (!answer.ok) throw new Error(`下载失败: ${answer.status}`);
    await deps.writeFile(path, answer.body);
    deps.toast("success", "文件保存成功");
  } catch (error) {
    deps.toast("error", `保存文件失败: ${errorText(error)}`);
  }
}

export async function handleGlobalSearchClick(
  item: SearchChannel | SearchMessage,
  kind: SearchKind,
  close: () => void,
  deps: SearchClickDeps,
): Promise<void> {
  switch (kind) {
    case "contacts":
    case "group": {
      const channel = item as SearchChannel;
      close();
      deps.showConversation({ channelID: channel.channel_id, channelType: channel.channel_type });
      return;
    }
    case "message": {
      const message = item as SearchMessage;
      close();
      deps.showConversation(
        { channelID: message.channel.channel_id, channelType: message.channel.channel_type },
        { initLocateMessageSeq: message.message_seq },
      );
      return;
    }
    case "file":
      await saveFile(item as SearchMessage, deps);
      return;
  }
}
