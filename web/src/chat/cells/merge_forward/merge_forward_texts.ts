// The texts of a merged-forward message: the card's title and preview lines, and the record
// list's time span.

import type { MergeforwardContent } from "../../../im/model/contents/merge_forward";
import type { MessageContent } from "../../../im/model/message_content";
import { dateFormat } from "../../../data/date_texts";

export const MERGE_FORWARD_PREVIEW_LINES = 4;

/** "群的聊天记录" for a group, else the people's names joined by "、" and "的聊天记录". */
export function mergeForwardTitle(
  content: Pick<MergeforwardContent, "channelType" | "users">,
): string {
  if (content.channelType === 2) return "群的聊天记录";
  return `${content.users.map((u) => u.name).join("、")}的聊天记录`;
}

/**
 * Up to four lines: the author's title (empty until known), "： " and the record's digest as
 * `digestOf` shows it (through the conversation's mask).
 */
export function mergeForwardPreview(
  content: Pick<MergeforwardContent, "msgs">,
  titleOf: (uid: string) => string | undefined,
  digestOf: (content: MessageContent) => string,
): string[] {
  return content.msgs
    .slice(0, MERGE_FORWARD_PREVIEW_LINES)
    .map((m) => `${titleOf(m.fromUID) ?? ""}： ${digestOf(m.content)}`);
}

/** Nothing, one record's date, or the first and last records' dates joined by " ~ ". */
export function mergeForwardTimeSpan(records: readonly { timestamp: number }[]): string {
  const first = records[0];
  const last = records[records.length - 1];
  if (!first || !last) return "";
  const day = (r: { timestamp: number }) => dateFormat(new Date(r.timestamp * 1000), "yyyy-MM-dd");
  return records.length === 1 ? day(first) : `${day(first)} ~ ${day(last)}`;
}

/** A record shows its author's avatar when the author differs from the previous record's. */
export function showsRecordAvatar(records: readonly { fromUID: string }[], index: number): boolean {
  return index === 0 || records[index]?.fromUID !== records[index - 1]?.fromUID;
}
