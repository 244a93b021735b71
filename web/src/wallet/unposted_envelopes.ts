// The red envelopes the user paid for whose message did not reach the conversation, one per
// channel, kept in local storage under the user's id: closing the dialog, opening another
// conversation or restarting the program keeps them, so the next opening of the send dialog in
// that channel offers to post the envelope instead of paying a second one. Posted, it is dropped.

import { isRecord, parseJSON, stringifyJSON } from "../lib/json";
import { StorageKeys, type KeyValueStore } from "../storage";
import type { SendTarget } from "./red_envelope_send";

export interface UnpostedEnvelope {
  /** The envelope's id on the payment API. */
  id: string;
  blessing: string;
  /** What was paid, as the dialog showed it ("¥6.00"). */
  total: string;
}

/** Longer texts than these were never written here. */
const MAX_ID = 200;
const MAX_TEXT = 400;

const text = (v: unknown, max: number): string | undefined =>
  typeof v === "string" && v.length <= max ? v : undefined;

function readEnvelope(raw: string | null): UnpostedEnvelope | undefined {
  if (raw === null || raw.length > 4 * MAX_TEXT) return undefined;
  const parsed = parseJSON(raw);
  if (!parsed.ok || !isRecord(parsed.value)) return undefined;
  const id = text(parsed.value.id, MAX_ID);
  const blessing = text(parsed.value.blessing, MAX_TEXT);
  const total = text(parsed.value.total, MAX_TEXT);
  return id && blessing !== undefined && total !== undefined ? { id, blessing, total } : undefined;
}

export class UnpostedEnvelopes {
  constructor(
    private readonly store: Pick<KeyValueStore, "getItem" | "setItem" | "removeItem">,
    private readonly uid: () => string,
  ) {}

  private key(target: SendTarget): string | undefined {
    const uid = this.uid();
    return uid
      ? StorageKeys.unpostedRedEnvelope(uid, target.channelType, target.channelId)
      : undefined;
  }

  /** The channel's paid, unposted envelope, if there is one. */
  get(target: SendTarget): UnpostedEnvelope | undefined {
    const key = this.key(target);
    return key === undefined ? undefined : readEnvelope(this.store.getItem(key));
  }

  keep(target: SendTarget, envelope: UnpostedEnvelope): void {
    const key = this.key(target);
    if (key !== undefined) this.store.setItem(key, stringifyJSON(envelope));
  }

  /** Forgets the channel's envelope when it is the one with `id` (posted, or gone). */
  drop(target: SendTarget, id: string): void {
    const key = this.key(target);
    if (key !== undefined && this.get(target)?.id === id) this.store.removeItem(key);
  }
}
