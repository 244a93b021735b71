// What a click on a search result does: open the conversation (located at the message for a
// message result) or save the file where the user chooses (as a click on its card does).

import type { ChannelRef } from "../core/im_link";
import type { ShowConversationOptions } from "../core/endpoint_common";
import { fileOf, type SearchChannel, type SearchMessage } from "./search_records";
import { stripMarks } from "./highlight";

export type SearchKind = "contacts" | "group" | "message" | "file";

export interface SearchClickDeps {
  showConversation(channel: ChannelRef, opts?: ShowConversationOptions): void;
  /** The common data source's address of a stored path. */
  imageURL(path: string): string;
  /** Saves the received file named `name` at the absolute address `url` (the files feature's). */
  saveFile(url: string, name: string): Promise<void>;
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
    case "file": {
      const file = fileOf(item as SearchMessage);
      await deps.saveFile(deps.imageURL(file.url), stripMarks(file.name));
      return;
    }
  }
}
