// The file module: the file content class, its card, and the file button in the image button's
// place of the message toolbar (registered before the red envelope's, so that the row reads
// emoji, at-sign, screen clip, file, red envelope, group live).

import type { ConversationContext } from "../../chat";
import type { Module } from "../../core/module_manager";
import { RUZoz } from "../../core/ruzoz";
import { FileContent, PageFileCell, PageFileToolbar } from "../../files";
import { REDAD } from "../../im/client";
import { MessageContentType } from "../../im/model/content_type";

export class FileModule implements Module {
  constructor(private readonly client: () => REDAD = () => REDAD.shared()) {}

  id(): string {
    return "FileModule";
  }

  init(): void {
    console.log("【FileModule】初始化");
    this.client().messageContentManager.register(MessageContentType.file, () => new FileContent());
    RUZoz.messageManager.registerCell(MessageContentType.file, PageFileCell);
    RUZoz.endpoints.registerChatToolbar(
      "chattoolbar.image",
      (context) => <PageFileToolbar context={context as ConversationContext} />,
      0,
    );
  }
}
