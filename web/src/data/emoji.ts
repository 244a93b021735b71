// The built-in emoji set: 152 emoji in a fixed order, the i-th named "0_" followed by i. Six of
// them are a base character followed by the variation selector U+FE0F and match only with it.

export interface Emoji {
  key: string;
  name: string;
  image: string;
}

export const EMOJI_KEYS: readonly string[] = [
  "😀",
  "😃",
  "😄",
  "😁",
  "😆",
  "😅",
  "😂",
  "🤣",
  "🥲",
  "☺️",
  "😊",
  "😇",
  "🙂",
  "🙃",
  "😉",
  "😌",
  "😍",
  "🥰",
  "😘",
  "😗",
  "😙",
  "😚",
  "😋",
  "😛",
  "😝",
  "😜",
  "🤪",
  "🤨",
  "🧐",
  "🤓",
  "😎",
  "🥸",
  "🤩",
  "🥳",
  "😏",
  "😒",
  "😞",
  "😔",
  "😟",
  "😕",
  "🙁",
  "☹️",
  "😣",
  "😖",
  "😫",
  "😩",
  "🥺",
  "😢",
  "😭",
  "😤",
  "😠",
  "😡",
  "🤬",
  "🤯",
  "😳",
  "🥵",
  "🥶",
  "😱",
  "😨",
  "😰",
  "😥",
  "😓",
  "🤗",
  "🤔",
  "🤭",
  "🤫",
  "🤥",
  "😶",
  "😐",
  "😑",
  "😬",
  "🙄",
  "😯",
  "😦",
  "😧",
  "😮",
  "😲",
  "🥱",
  "😴",
  "🤤",
  "😪",
  "😵",
  "🤐",
  "🥴",
  "🤢",
  "🤮",
  "🤧",
  "😷",
  "🤒",
  "🤕",
  "🤑",
  "🤠",
  "😈",
  "👿",
  "👹",
  "👺",
  "🤡",
  "💩",
  "👻",
  "💀",
  "☠️",
  "👽",
  "👾",
  "🤖",
  "🎃",
  "😺",
  "😸",
  "😹",
  "😻",
  "😼",
  "😽",
  "🙀",
  "😿",
  "😾",
  "👋",
  "🤚",
  "🖐",
  "✋",
  "🖖",
  "👌",
  "🤌",
  "🤏",
  "✌️",
  "🤞",
  "🤟",
  "🤘",
  "🤙",
  "👈",
  "👉",
  "👆",
  "🖕",
  "👇",
  "☝️",
  "👍",
  "👎",
  "✊",
  "👊",
  "🤛",
  "🤜",
  "👏",
  "🙌",
  "👐",
  "🤲",
  "🤝",
  "🙏",
  "✍️",
  "💪",
  "🦾",
  "🦶",
  "👂",
  "👃",
  "💋",
];

function escapeForPattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

export class DefaultEmojiService {
  static readonly shared = new DefaultEmojiService();
  private readonly emoji: readonly Emoji[] = EMOJI_KEYS.map((key, i) => ({
    key,
    name: `0_${i}`,
    image: "",
  }));
  // longer keys first, so a key with its variation selector wins over a shorter one
  private readonly pattern = new RegExp(
    [...EMOJI_KEYS]
      .sort((a, b) => b.length - a.length)
      .map(escapeForPattern)
      .join("|"),
    "u",
  );

  /** A pattern matching any of the keys (no flags but `u`: callers add `g` as they need). */
  emojiRegExp(): RegExp {
    return new RegExp(this.pattern.source, "u");
  }

  /** The set has no images. */
  getImage(_key: string): string {
    return "";
  }

  getAllEmoji(): readonly Emoji[] {
    return this.emoji;
  }
}
