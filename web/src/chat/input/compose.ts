// What the message box hands over when the user sends: the raw text with its mention markup
// becomes the text the peer reads and the record of who was mentioned.

/** The most UTF-16 code units the box sends, mention markup included. */
export const MAX_INPUT_LENGTH = 1000;

export const TOO_LONG_TEXT = "输入内容长度不能大于1000字符！";

/** The uid of the "所有人" entry. */
export const MENTION_ALL_UID = "-1";

/** A mention chosen from the suggestions, keyed by display name in the cache. */
export interface MentionEntry {
  uid: string;
  name: string;
}

export type MentionCache = ReadonlyMap<string, MentionEntry>;

export interface MentionModel {
  all: boolean;
  /** Absent when `all` is set. */
  uids?: string[];
}

/** The markup a chosen mention is held as in the raw value. */
export function mentionMarkup(name: string): string {
  return "@[" + name + "] ";
}

// an "@", a run of non-blank characters and one blank
const MENTION_PATTERN = /@\S+\s/g;

/** "@[name] " becomes "@name ": in every match, the first "@[" loses its "[" and the first "]" goes. */
export function formatMentionText(raw: string): string {
  return raw.replace(MENTION_PATTERN, (match) => match.replace("@[", "@").replace("]", ""));
}

/** Who the formatted text mentions, by the names chosen from the list; typed names are text. */
export function parseMentionRecord(formatted: string, cache: MentionCache): MentionModel {
  if (cache.size === 0) return { all: false };
  let all = false;
  const uids: string[] = [];
  for (const match of formatted.match(MENTION_PATTERN) ?? []) {
    const name = match.trim().replace("@", "");
    const hit = cache.get(name);
    if (!hit) continue;
    if (hit.uid === MENTION_ALL_UID) all = true;
    else uids.push(hit.uid);
  }
  return all ? { all: true } : { all: false, uids };
}

export type Submission =
  { kind: "tooLong" } | { kind: "blank" } | { kind: "send"; text: string; mention: MentionModel };

/** What a send of the raw value does; only "tooLong" keeps the text in the box. */
export function submitInput(raw: string, cache: MentionCache): Submission {
  if (raw.length > MAX_INPUT_LENGTH) return { kind: "tooLong" };
  if (raw.trim() === "") return { kind: "blank" };
  const text = formatMentionText(raw);
  return { kind: "send", text, mention: parseMentionRecord(text, cache) };
}

/** The screen's form of the record: nothing when no mention was chosen from the list at all. */
export function mentionForSend(
  mention: MentionModel,
): { all: boolean; uids: string[] } | undefined {
  if (mention.all) return { all: true, uids: [] };
  if (mention.uids === undefined) return undefined;
  return { all: false, uids: mention.uids };
}
