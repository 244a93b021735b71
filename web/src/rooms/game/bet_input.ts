// The bet text: a play's name or command followed by an amount. The service reads it; the
// input only helps to compose it, and the bet keyboard edits it with these rules.

import { aliasesOf, type PlayConfig } from "./plays";

export const KNOWN_AMOUNT_MODIFIERS = ["梭哈", "SH"] as const;
export const ALL_IN = "梭哈";

export const isAmountModifier = (text: string): boolean =>
  (KNOWN_AMOUNT_MODIFIERS as readonly string[]).includes(text.trim());

export interface BetInput {
  play: string;
  amount: string;
}

function candidates(plays: readonly PlayConfig[]): string[] {
  const seen = new Set<string>();
  for (const play of plays) {
    for (const name of [play.display_name ?? "", ...aliasesOf(play)]) if (name) seen.add(name);
  }
  // a stable sort: equal lengths keep collection order
  return [...seen].sort((a, b) => b.length - a.length);
}

const startsModifier = (rest: string) => KNOWN_AMOUNT_MODIFIERS.some((m) => rest.startsWith(m));

export function parseBetInput(plays: readonly PlayConfig[], text: string): BetInput {
  const trimmed = text.trim();
  if (!trimmed) return { play: "", amount: "" };
  for (const candidate of candidates(plays)) {
    if (!trimmed.startsWith(candidate)) continue;
    const rest = trimmed.slice(candidate.length);
    if (rest === "" || /^[\s\d]/.test(rest) || startsModifier(rest)) {
      return { play: candidate, amount: rest.trimStart() };
    }
  }
  return { play: "", amount: trimmed };
}

export function composeBetInput(play: string, amount: string): string {
  if (play && amount) return `${play} ${amount}`;
  if (play) return `${play} `;
  return amount;
}

/** The bet keyboard's edits of the input text. */
export const betKeys = {
  play(plays: readonly PlayConfig[], text: string, command: string): string {
    return composeBetInput(command, parseBetInput(plays, text).amount);
  },
  digit(plays: readonly PlayConfig[], text: string, digit: string): string {
    const { play, amount } = parseBetInput(plays, text);
    if (isAmountModifier(amount)) return text;
    return composeBetInput(play, amount + digit);
  },
  allIn(plays: readonly PlayConfig[], text: string): string {
    const { play, amount } = parseBetInput(plays, text);
    return composeBetInput(play, amount.trim() === ALL_IN ? "" : ALL_IN);
  },
};
