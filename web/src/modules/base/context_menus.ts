// The base entries of the message menu, by sort: reply, save and copy an image, copy a text,
// forward, select, revoke (see the revoke rule), delete on this device.

import type { MessageWrap } from "../../data/message_wrap";
import { shownText } from "../../data/text_parts";
import { MessageContentType } from "../../im/model/content_type";
import { MessageText } from "../../im/model/contents/basic";
import { MediaMessageContent } from "../../im/model/message_content";
import type { ContextMenuItem } from "../../chat/menus/menu_item";
import { canRevoke } from "../../chat/menus/revoke_rule";
import type { ConversationContext } from "../../chat/screen/conversation_context";
import { errorText } from "../../ui/error_text";
import { copyImageToClipboard } from "../../image_viewer/clipboard.page";
import { invoke } from "../../native";

/** The page's ways of saving a picture (the native command) and copying one (the routine). */
export const pagePictureActions: Pick<ContextMenuDeps, "saveImage" | "copyImage"> = {
  saveImage: (url) => invoke("save_image_to_path", { url }),
  copyImage: copyImageToClipboard,
};

export interface ContextMenuDeps {
  /** The image address of a content path with its size. */
  imageURL(path: string, size?: { width: number; height: number }): string;
  /** The web view's address of a local file. */
  fileURL(path: string): string;
  saveImage(url: string): Promise<unknown>;
  /** The clipboard routine: tries its ways in turn and shows its own success or failure. */
  copyImage(src: string): Promise<unknown>;
  writeText(text: string): Promise<void>;
  revokeSecond(): number;
  /** The user's role in a group channel, when known. */
  myRole(message: MessageWrap): number | undefined;
  /** Seconds. */
  now(): number;
  /** Content types that cannot be forwarded. */
  notForwardable(): readonly number[];
}

export type MenuProvider = (
  message: MessageWrap,
  context: ConversationContext,
) => ContextMenuItem | undefined;

export interface MenuRegistration {
  sid: string;
  sort: number;
  provider: MenuProvider;
}

interface ImageFields {
  url: string;
  width: number;
  height: number;
  /** Inline picture data (a picture not yet uploaded). */
  inline: string;
}

function imageFields(message: MessageWrap): ImageFields | undefined {
  const content = message.content;
  if (content.contentType !== MessageContentType.image) return undefined;
  const c = content as MediaMessageContent & {
    width?: number;
    height?: number;
    previewData?: string;
  };
  return {
    url: content instanceof MediaMessageContent ? content.remoteUrl : "",
    width: c.width ?? 0,
    height: c.height ?? 0,
    inline: typeof c.previewData === "string" ? c.previewData : "",
  };
}

export const IMAGE_UNAVAILABLE = "图片资源不可用";

export function baseContextMenus(deps: ContextMenuDeps): MenuRegistration[] {
  return [
    {
      sid: "contextmenus.reply",
      sort: 0,
      provider: (message, context) => ({ title: "回复", onClick: () => context.reply(message, 1) }),
    },
    {
      sid: "contextmenus.save.image",
      sort: 998,
      provider: (message, context) => {
        const image = imageFields(message);
        if (!image) return undefined;
        return {
          title: "保存图片",
          onClick: () => {
            const source = image.url
              ? deps.imageURL(image.url, { width: image.width, height: image.height })
              : image.inline;
            if (!source) {
              context.toast(IMAGE_UNAVAILABLE);
              return;
            }
            deps.saveImage(source).catch(() => context.toast("保存图片失败"));
          },
        };
      },
    },
    {
      sid: "contextmenus.copy.image",
      sort: 999,
      provider: (message, context) => {
        const image = imageFields(message);
        if (!image) return undefined;
        return {
          title: "复制",
          onClick: () => {
            const source =
              message.localPath ||
              message.thumbPath ||
              image.inline ||
              (image.url ? deps.imageURL(image.url) : "");
            if (!source) {
              context.toast(IMAGE_UNAVAILABLE);
              return;
            }
            // the routine has shown "复制图片失败，请重试" itself when every way failed
            deps.copyImage(source).catch(() => {});
          },
        };
      },
    },
    {
      sid: "contextmenus.copy",
      sort: 1000,
      provider: (message, context) => {
        if (!(message.content instanceof MessageText)) return undefined;
        return {
          title: "复制",
          onClick: () => {
            // what the cell shows: the edited text once edited (as written: the mask only hides)
            deps.writeText(shownText(message.message) ?? "").then(
              () => context.toast("已复制"),
              () => context.toast("复制失败"),
            );
          },
        };
      },
    },
    {
      sid: "contextmenus.forward",
      sort: 2000,
      provider: (message, context) =>
        deps.notForwardable().includes(message.contentType)
          ? undefined
          : { title: "转发", onClick: () => context.fowardMessageUI(message) },
    },
    {
      sid: "contextmenus.muli",
      sort: 3000,
      provider: (_message, context) => ({ title: "选择", onClick: () => context.setEditOn(true) }),
    },
    {
      sid: "contextmenus.revoke",
      sort: 4000,
      provider: (message, context) => {
        const allowed = canRevoke({
          messageID: message.messageID,
          timestamp: message.timestamp,
          sentBySelf: message.send,
          channelType: message.channel.channelType,
          myRole: deps.myRole(message),
          now: deps.now(),
          revokeSecond: deps.revokeSecond(),
        });
        if (!allowed) return undefined;
        return {
          title: "撤回",
          onClick: () => {
            context
              .revokeMessage(message)
              .catch((error: unknown) => context.toast(errorText(error, "撤回失败")));
          },
        };
      },
    },
    {
      sid: "contextmenus.delete",
      sort: 5000,
      provider: (message, context) => ({
        title: "删除",
        onClick: () => {
          context
            .deleteMessagesFromLocal([message])
            .catch((error: unknown) => context.toast(errorText(error, "删除失败")));
        },
      }),
    },
  ];
}

/** Writes a text to the clipboard: the web view's clipboard, else a hidden text area and copy. */
export async function writeClipboardText(text: string, doc: Document = document): Promise<void> {
  if (typeof navigator !== "undefined" && navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = doc.createElement("textarea");
  area.value = text;
  area.style.position = "fixed";
  area.style.opacity = "0";
  doc.body.appendChild(area);
  area.select();
  try {
    if (!doc.execCommand("copy")) throw new Error("copy refused");
  } finally {
    area.remove();
  }
}
