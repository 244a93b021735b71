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

// the markup of a chosen mention: "@[" + name + "] " (names may hold blanks, never "]")
const MARKUP_PATTERN = /@\[([^\]\n]*)\] /g;

/** "@[name] " becomes "@name "; text typed by hand stays as it is. */
export function formatMentionText(raw: string): string {
  return raw.replace(MARKUP_PATTERN, (_match, name: string) => "@" + name + " ");
}

/**
 * Who the raw text mentions: the chosen names in order of appearance (twice when chosen twice),
 * looked up in the cache; a name typed by hand is plain text. Read from the markup, so that a
 * name with a blank in it ("Alice 爱丽丝") is found whole.
 */
export function parseMentionRecord(raw: string, cache: MentionCache): MentionModel {
  if (cache.size === 0) return { all: false };
  let all = false;
  const uids: string[] = [];
  for (const match of raw.matchAll(MARKUP_PATTERN)) {
    const hit = cache.get(match[1] ?? "");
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
  return { kind: "send", text: formatMentionText(raw), mention: parseMentionRecord(raw, cache) };
}

/** The screen's form of the record: nothing when no mention was chosen from the list at all. */
export function mentionForSend(
  mention: MentionModel,
): { all: boolean; uids: string[] } | undefined {
  if (mention.all) return { all: true, uids: [] };
  if (mention.uids === undefined) return undefined;
  return { all: false, uids: mention.uids };
}

/** Two member lists the suggestion list shows alike: the same people under the same names. */
export function sameMembers(
  a: readonly { uid: string; name: string; avatar?: string }[],
  b: readonly { uid: string; name: string; avatar?: string }[],
): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((m, i) => {
    const o = b[i];
    return o !== undefined && m.uid === o.uid && m.name === o.name && m.avatar === o.avatar;
  });
}
