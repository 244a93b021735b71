// Splits a text message into the parts the text cell shows, in three passes: mentions (only
// when the mention carries user ids), then emoji, then links. Texts are only ever split, never
// turned into markup; links are http, https, ftp or "www." addresses (opened as http://…).

import { MessageContentType } from "../im/model/content_type";
import { MessageText } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import { DefaultEmojiService } from "./emoji";

export const PartType = { text: 0, emoji: 1, mention: 2, link: 3 } as const;
export type PartType = (typeof PartType)[keyof typeof PartType];

export interface Part {
  type: PartType;
  text: string;
  /** A mention's `{ uid }` (empty when the ids ran out); a link's `{ href }`. */
  data?: { uid?: string; href?: string };
}

const MENTION = /@[A-Za-z0-9_\u4e00-\u9fa5]+/;
const LINK_CHARS = "A-Za-z0-9_\\-";
const LINK = new RegExp(
  `(?:(?:https?|ftp)://|www\\.)[${LINK_CHARS}]+(?:\\.[${LINK_CHARS}]+)+` +
    `(?:[${LINK_CHARS}.,@?^=%&;:/~+#]*[${LINK_CHARS}@?^=%&;/~+#])?`,
);

/** The address a link part opens: "www." addresses get "http://" in front. */
export function linkHref(text: string): string {
  return text.startsWith("www.") ? "http://" + text : text;
}

/** Splits `text` at every match of `pattern`; `make` turns the k-th match into a part. */
function splitBy(text: string, pattern: RegExp, make: (match: string, k: number) => Part): Part[] {
  const parts: Part[] = [];
  let rest = text;
  let k = 0;
  for (;;) {
    const match = pattern.exec(rest);
    if (!match) break;
    if (match.index > 0) parts.push({ type: PartType.text, text: rest.substring(0, match.index) });
    parts.push(make(match[0], k++));
    rest = rest.substring(match.index + match[0].length);
  }
  if (rest !== "") parts.push({ type: PartType.text, text: rest });
  return parts;
}

function eachTextPart(parts: Part[], split: (text: string) => Part[]): Part[] {
  return parts.flatMap((part) => (part.type === PartType.text ? split(part.text) : [part]));
}

/** The parts of a text whose mention carries `mentionUids`. */
export function splitText(text: string, mentionUids: readonly string[] = []): Part[] {
  let parts: Part[] =
    mentionUids.length === 0
      ? text === ""
        ? []
        : [{ type: PartType.text, text }]
      : splitBy(text, MENTION, (match, k) => {
          const uid = mentionUids[k];
          return { type: PartType.mention, text: match, data: uid === undefined ? {} : { uid } };
        });
  const emoji = DefaultEmojiService.shared.emojiRegExp();
  parts = eachTextPart(parts, (t) =>
    splitBy(t, emoji, (match) => ({ type: PartType.emoji, text: match })),
  );
  return eachTextPart(parts, (t) =>
    splitBy(t, LINK, (match) => ({
      type: PartType.link,
      text: match,
      data: { href: linkHref(match) },
    })),
  );
}

/** How a text is shown: the conversation masks prohibited words; elsewhere as written. */
export type TextMask = (text: string) => string;

const asWritten: TextMask = (text) => text;

/** The text a text message shows: the edited text when it was edited; nothing for others. */
export function shownText(message: Message): string | undefined {
  const content = message.content;
  if (content.contentType !== MessageContentType.text || !(content instanceof MessageText)) {
    return undefined;
  }
  const extra = message.remoteExtra;
  const edited =
    extra.isEdit && extra.contentEdit instanceof MessageText ? extra.contentEdit : undefined;
  return edited ? edited.content : content.content;
}

/**
 * The parts of a message: text messages only, the text passed through `mask` first (the
 * message itself keeps the text as written).
 */
export function messageParts(message: Message, mask: TextMask = asWritten): Part[] {
  const text = shownText(message);
  if (text === undefined) return [];
  return splitText(mask(text), message.content.mention?.uids ?? []);
}
