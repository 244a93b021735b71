// The words the chat service forbids: synchronised incrementally from the REST API, kept in
// local storage as the list of records received (only ever appended to), and masked with "*"
// in the texts the chat screens show. Nothing is filtered on sending.

import { APIClient } from "../../api";
import { isRecord, parseJSON, stringifyJSON } from "../../lib/json";
import { consoleLogger, type Logger } from "../../lib/log";
import { StorageKeys, StorageService } from "../../storage";
import { WordFilter } from "./word_filter";

/** A record of the server's word list; fields beyond `content` and `version` are kept as sent. */
export type ProhibitWordRecord = Record<string, unknown>;

export interface ProhibitWordsDeps {
  store: { getItem(key: string): string | null; setItem(key: string, value: string): void };
  /** GET `message/prohibit_words/sync` with `version`: the records newer than it. */
  fetchSince(version: number): Promise<unknown>;
  logger?: Logger;
}

function versionOf(record: ProhibitWordRecord | undefined): number {
  const v = record?.version;
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

export class ProhibitwordsService {
  private static instance: ProhibitwordsService | undefined;

  static get shared(): ProhibitwordsService {
    ProhibitwordsService.instance ??= new ProhibitwordsService({
      store: StorageService.shared,
      fetchSince: (version) =>
        APIClient.shared.get("message/prohibit_words/sync", { param: { version } }),
    });
    return ProhibitwordsService.instance;
  }

  private readonly words = new WordFilter();
  private readonly log: Logger;

  constructor(private readonly deps: ProhibitWordsDeps) {
    this.log = deps.logger ?? consoleLogger("[prohibitwords]");
  }

  /** Loads the stored list, then fetches the records above its last version. */
  async sync(): Promise<void> {
    const stored = this.load();
    if (!stored.ok) return;
    let list = stored.list;
    this.addAll(list);
    const version = versionOf(list[list.length - 1]);
    let answer: unknown;
    try {
      answer = await this.deps.fetchSince(version);
    } catch (error) {
      this.log.warn("sync failed", error);
      return;
    }
    if (!Array.isArray(answer) || answer.length === 0) return;
    const fresh = answer.filter(
      (r): r is ProhibitWordRecord => isRecord(r) && versionOf(r) > version,
    );
    list = list.concat(fresh);
    this.deps.store.setItem(StorageKeys.prohibitWords, stringifyJSON(list));
    this.addAll(list);
  }

  /** The text with prohibited words masked; anything but a non-empty text comes back as it is. */
  filter(text: string | null | undefined): string;
  filter(text: unknown): unknown;
  filter(text: unknown): unknown {
    if (text === undefined || text === null) return "";
    if (typeof text !== "string" || text === "") return text;
    return this.words.mask(text);
  }

  private load(): { ok: true; list: ProhibitWordRecord[] } | { ok: false } {
    const text = this.deps.store.getItem(StorageKeys.prohibitWords);
    if (!text) return { ok: true, list: [] };
    const parsed = parseJSON(text);
    if (!parsed.ok) {
      this.log.warn("stored words are not JSON");
      return { ok: false };
    }
    const value = parsed.value;
    if (!Array.isArray(value)) return { ok: true, list: [] };
    return { ok: true, list: value.filter(isRecord) };
  }

  private addAll(list: ProhibitWordRecord[]): void {
    for (const record of list)
      if (typeof record.content === "string") this.words.add(record.content);
  }
}
