// Masks prohibited words with "*": a tree of lowercased characters, walked once per text
// position (no regular expressions). Noise characters between the letters of a word still
// match it and are copied unchanged; case does not matter. Positions are UTF-16 code units.

import { isNoise } from "./noise_chars";

interface Node {
  children: Map<string, Node>;
  end: boolean;
}

function newNode(): Node {
  return { children: new Map(), end: false };
}

const MASK = "*";

export class WordFilter {
  private readonly root = newNode();

  /** Adds a word; its noise characters are dropped, and a word left empty is ignored. */
  add(word: string): void {
    let node = this.root;
    let added = false;
    for (let i = 0; i < word.length; i++) {
      const code = word.charCodeAt(i);
      if (isNoise(code)) continue;
      const key = word.charAt(i).toLowerCase();
      let child = node.children.get(key);
      if (!child) {
        child = newNode();
        node.children.set(key, child);
      }
      node = child;
      added = true;
    }
    if (added) node.end = true;
  }

  /** The text with every matched word's non-noise characters replaced by "*". */
  mask(text: string): string {
    const out: string[] = new Array<string>(text.length);
    let pending = 0;
    for (let p = 0; p < text.length; p++) {
      const ch = text.charAt(p);
      if (isNoise(text.charCodeAt(p))) {
        out[p] = ch;
        pending = Math.max(pending - 1, 0);
        continue;
      }
      const q = this.longestMatchEnd(text, p);
      if (q >= 0) {
        out[p] = MASK;
        pending = Math.max(pending - 1, q - p);
      } else {
        out[p] = pending > 0 ? MASK : ch;
        pending = Math.max(pending - 1, 0);
      }
    }
    return out.join("");
  }

  /** The position of the last character of the longest word starting at `start`, else -1. */
  private longestMatchEnd(text: string, start: number): number {
    let node = this.root;
    let last = -1;
    for (let i = start; i < text.length; i++) {
      if (isNoise(text.charCodeAt(i))) continue;
      const child = node.children.get(text.charAt(i).toLowerCase());
      if (!child) break;
      node = child;
      if (node.end) last = i;
    }
    return last;
  }
}
