// The message menu's "置顶" / "取消置顶": shown only to those who may pin in the channel; a click
// toggles the pin and hides the menu, a failure shows the service's message (or "操作失败").

import type { MessageWrap } from "../data/message_wrap";
import { MessageText } from "../im/model/contents/basic";
import type { PinnableMessage, PinnedService } from "./pinned_service";

export const PINNED_MENU_SORT = 1500;

export interface PinnedMenuContext {
  hideContextMenus(): void;
}

/** What a pin needs of a message: the text of a text message, else its digest. */
export function pinnableOf(message: MessageWrap): PinnableMessage {
  const content = message.content;
  return {
    messageID: message.messageID,
    messageSeq: message.messageSeq,
    channel: message.channel,
    fromUID: message.fromUID,
    contentType: message.contentType,
    pinnedText: content instanceof MessageText ? content.content : content.conversationDigest,
  };
}

function failureText(error: unknown): string {
  const msg =
    typeof error === "object" && error !== null ? (error as { msg?: unknown }).msg : undefined;
  return typeof msg === "string" && msg ? msg : "操作失败";
}

export function pinnedMenuEntry(
  service: PinnedService,
  toastError: (text: string) => void,
): (
  message: MessageWrap,
  context: PinnedMenuContext,
) => { title: string; onClick(): void } | undefined {
  return (message, context) => {
    if (!service.checkPinnedPermission(message.channel)) return undefined;
    const pinned = service.isMessagePinned(message);
    return {
      title: pinned ? "取消置顶" : "置顶",
      onClick: () => {
        service.togglePinnedMessage(pinnableOf(message)).then(
          () => context.hideContextMenus(),
          (error: unknown) => {
            toastError(failureText(error));
            context.hideContextMenus();
          },
        );
      },
    };
  };
}
