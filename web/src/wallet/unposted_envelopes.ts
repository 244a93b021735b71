// The red envelopes the user paid for whose message did not reach the conversation, every one
// of them, each under its own key in local storage (the user's id, the channel and the
// envelope's id): closing the dialog, opening another conversation, restarting the program or
// paying a second envelope keeps them, so the send dialog in that channel offers to post each
// instead of paying again. Posted, or gone on the service, an envelope is dropped. One key an
// envelope: two windows that keep or drop envelopes at once never write over each other's.
// A write the storage refuses (its quota reached) is held here for the rest of the run: the
// paid envelope's message still goes out, and refused it is still offered.

import { isRecord, parseJSON, stringifyJSON } from "../lib/json";
import { StorageKeys, type StorageService } from "../storage";
import type { SendTarget } from "./red_envelope_send";

/** One send of an envelope's message, by the IM client's numbers for it. */
export interface EnvelopePost {
  /** The IM client's send number (counted afresh in every run of the program). */
  clientSeq: number;
  /** The message's own number, the same in every store and on the service. */
  clientMsgNo: string;
}

export interface UnpostedEnvelope {
  /** The envelope's id on the payment API. */
  id: string;
  blessing: string;
  /** What was paid, as the dialog showed it ("¥6.00"). */
  total: string;
  /** The sends of its message the service has not answered yet, the newest last. */
  posts?: EnvelopePost[];
}

/** Longer texts than these were never written here. */
const MAX_ID = 200;
const MAX_TEXT = 400;
/** Sends of one envelope's message remembered: the newest. */
export const MAX_POSTS = 5;
const MAX_ENTRY = 4 * MAX_TEXT + MAX_POSTS * (MAX_ID + 64);
/**
 * A channel's envelopes offered at most, the newest (more were never paid before the first ones
 * expired): the one just paid is always among them.
 */
export const MAX_KEPT = 50;

interface Entry extends UnpostedEnvelope {
  /** When it was paid (ms since the epoch): the offer lists the oldest first. */
  paidAt: number;
}

type Store = Pick<StorageService, "keys" | "getItem" | "setItem" | "removeItem">;

/** An entry the storage refused to write, and whether it was to replace one written before. */
interface Unsaved {
  entry: Entry;
  overWritten: boolean;
}

const text = (v: unknown, max: number): string | undefined =>
  typeof v === "string" && v.length <= max ? v : undefined;

function readPosts(v: unknown): EnvelopePost[] {
  if (!Array.isArray(v)) return [];
  const posts: EnvelopePost[] = [];
  for (const p of v.slice(-MAX_POSTS)) {
    if (!isRecord(p)) continue;
    const clientMsgNo = text(p.clientMsgNo, MAX_ID);
    const clientSeq = p.clientSeq;
    if (clientMsgNo && typeof clientSeq === "number" && Number.isSafeInteger(clientSeq)) {
      posts.push({ clientSeq, clientMsgNo });
    }
  }
  return posts;
}

function readEntry(raw: string | null): Entry | undefined {
  if (raw === null || raw.length > MAX_ENTRY) return undefined;
  const parsed = parseJSON(raw);
  if (!parsed.ok || !isRecord(parsed.value)) return undefined;
  const v = parsed.value;
  const id = text(v.id, MAX_ID);
  const blessing = text(v.blessing, MAX_TEXT);
  const total = text(v.total, MAX_TEXT);
  const paidAt = typeof v.paidAt === "number" && Number.isFinite(v.paidAt) ? v.paidAt : 0;
  return id && blessing !== undefined && total !== undefined
    ? { id, blessing, total, posts: readPosts(v.posts), paidAt }
    : undefined;
}

function envelopeOf({ id, blessing, total, posts }: Entry): UnpostedEnvelope {
  return posts?.length ? { id, blessing, total, posts } : { id, blessing, total };
}

export class UnpostedEnvelopes {
  private readonly listeners = new Set<() => void>();
  /** By key: what this run kept or changed that the storage did not take. */
  private readonly unsaved = new Map<string, Unsaved>();

  constructor(
    private readonly store: Store,
    private readonly uid: () => string,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** The channel's paid, unposted envelopes (the newest `MAX_KEPT`), the oldest first. */
  list(target: SendTarget): UnpostedEnvelope[] {
    const uid = this.uid();
    if (!uid) return [];
    this.moveEarlierEntry(uid, target);
    const prefix = StorageKeys.unpostedRedEnvelopesOf(uid, target.channelType, target.channelId);
    const entries: Entry[] = [];
    for (const key of new Set([...this.store.keys(), ...this.unsaved.keys()])) {
      if (!key.startsWith(prefix)) continue;
      const entry = this.read(key);
      // a channel id holding ":" makes another channel's keys begin alike: the key names its own
      if (entry && key === this.keyOf(uid, target, entry.id)) entries.push(entry);
    }
    return entries
      .sort((a, b) => a.paidAt - b.paidAt)
      .slice(-MAX_KEPT)
      .map(envelopeOf);
  }

  /** The channel's envelope with that id, while it is kept. */
  get(target: SendTarget, id: string): UnpostedEnvelope | undefined {
    const uid = this.uid();
    if (!uid || !id) return undefined;
    this.moveEarlierEntry(uid, target);
    const entry = this.read(this.keyOf(uid, target, id));
    return entry?.id === id ? envelopeOf(entry) : undefined;
  }

  /** When the channel's kept envelope with that id was paid (ms since the epoch; 0: unknown). */
  paidAt(target: SendTarget, id: string): number | undefined {
    const uid = this.uid();
    if (!uid || !id) return undefined;
    const entry = this.read(this.keyOf(uid, target, id));
    return entry?.id === id ? entry.paidAt : undefined;
  }

  keep(target: SendTarget, envelope: UnpostedEnvelope): void {
    const uid = this.uid();
    if (!uid || !envelope.id) return;
    this.write(uid, target, { ...envelope, paidAt: this.now() });
    this.changed();
  }

  /** Remembers a send of the kept envelope's message while the service has not answered it. */
  notePost(target: SendTarget, id: string, post: EnvelopePost): void {
    this.change(target, id, (posts) =>
      posts.some((p) => p.clientMsgNo === post.clientMsgNo)
        ? undefined
        : [...posts, post].slice(-MAX_POSTS),
    );
  }

  /** Forgets a send of the envelope's message that the service refused. */
  forgetPost(target: SendTarget, id: string, clientMsgNo: string): void {
    this.change(target, id, (posts) =>
      posts.some((p) => p.clientMsgNo === clientMsgNo)
        ? posts.filter((p) => p.clientMsgNo !== clientMsgNo)
        : undefined,
    );
  }

  /** Forgets the channel's envelope with that id (posted, or gone). */
  drop(target: SendTarget, id: string): void {
    const uid = this.uid();
    if (!uid || !id) return;
    const key = this.keyOf(uid, target, id);
    // an earlier version's copy left where the storage refused its move goes too
    const before = StorageKeys.unpostedRedEnvelopeBefore(uid, target.channelType, target.channelId);
    const earlier = readEntry(this.store.getItem(before))?.id === id;
    const held = this.unsaved.delete(key);
    if (this.store.getItem(key) === null && !earlier && !held) return;
    this.store.removeItem(key);
    if (earlier) this.store.removeItem(before);
    this.changed();
  }

  /** Calls `listener` after every change made here; gives the function that stops it. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  private keyOf(uid: string, target: SendTarget, id: string): string {
    return StorageKeys.unpostedRedEnvelope(uid, target.channelType, target.channelId, id);
  }

  /** Rewrites the kept envelope's sends as `update` gives them (undefined: no change). */
  private change(
    target: SendTarget,
    id: string,
    update: (posts: EnvelopePost[]) => EnvelopePost[] | undefined,
  ): void {
    const uid = this.uid();
    if (!uid || !id) return;
    const entry = this.read(this.keyOf(uid, target, id));
    if (entry?.id !== id) return;
    const posts = update(entry.posts ?? []);
    if (posts === undefined) return;
    this.write(uid, target, { ...entry, posts });
    this.changed();
  }

  /** The entry under the key: this run's unsaved one, unless another window dropped it. */
  private read(key: string): Entry | undefined {
    const stored = readEntry(this.store.getItem(key));
    const held = this.unsaved.get(key);
    if (!held) return stored;
    if (held.overWritten && !stored) {
      this.unsaved.delete(key);
      return undefined;
    }
    return held.entry;
  }

  /** Writes the entry; answers whether the storage took it (else it is held for the run). */
  private write(uid: string, target: SendTarget, entry: Entry): boolean {
    const key = this.keyOf(uid, target, entry.id);
    try {
      this.store.setItem(key, stringifyJSON(entry));
      this.unsaved.delete(key);
      return true;
    } catch (error) {
      const overWritten = this.unsaved.get(key)?.overWritten ?? this.store.getItem(key) !== null;
      this.unsaved.set(key, { entry, overWritten });
      console.warn("[RedEnvelope] kept envelope not stored", entry.id, error);
      return false;
    }
  }

  /**
   * Earlier versions kept one envelope a channel under the channel's key: it moves to a key of
   * its own, so its money is offered like any other's. Run twice (two windows), the second
   * finds the first's copy and leaves it. Where the storage refuses the new key, the old one
   * stays for the next run, and this run holds the copy.
   */
  private moveEarlierEntry(uid: string, target: SendTarget): void {
    const before = StorageKeys.unpostedRedEnvelopeBefore(uid, target.channelType, target.channelId);
    const raw = this.store.getItem(before);
    if (raw === null) return;
    const entry = readEntry(raw);
    if (entry) {
      const key = this.keyOf(uid, target, entry.id);
      if (this.unsaved.has(key)) return;
      if (this.store.getItem(key) === null && !this.write(uid, target, entry)) return;
    }
    this.store.removeItem(before);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
