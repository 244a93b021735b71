// The new-friend screen: the service's list of requests, read once shown, confirmed one by one.

import { ProviderListener } from "../data/provider_listener";

export interface FriendRequestRow {
  /** The applicant. */
  to_uid: string;
  to_name: string;
  remark: string;
  status: number;
  token: string;
}

export interface NewFriendPort {
  /** Stores "0" and clears the service's red dot. */
  markAllRead(): Promise<unknown>;
  /** GET `/friend/apply` (page 1, 999 a page). */
  list(): Promise<unknown>;
  sure(token: string): Promise<unknown>;
  /** DELETE `/friend/apply/{uid}`. */
  remove(uid: string): Promise<unknown>;
  /** Calls back on each `friendRequest` command; gives the unsubscribe. */
  onFriendRequest(listener: () => void): () => void;
}

function rowOf(record: unknown): FriendRequestRow | undefined {
  if (typeof record !== "object" || record === null) return undefined;
  const r = record as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
  const uid = text(r.to_uid);
  if (!uid) return undefined;
  return {
    to_uid: uid,
    to_name: text(r.to_name),
    remark: text(r.remark),
    status: Number(r.status) === 1 ? 1 : 0,
    token: text(r.token),
  };
}

export class NewFriendVM extends ProviderListener {
  rows: FriendRequestRow[] = [];
  /** The token of the request being confirmed. */
  confirming: string | undefined;
  private stop: (() => void) | undefined;

  constructor(private readonly port: NewFriendPort) {
    super();
  }

  override didMount(): void {
    this.port.markAllRead().catch(() => {});
    void this.load().then(() => {
      if (this.rows.length === 0) this.port.markAllRead().catch(() => {});
    });
    this.stop = this.port.onFriendRequest(() => void this.load());
  }

  override didUnMount(): void {
    this.stop?.();
    this.stop = undefined;
    super.didUnMount();
  }

  async load(): Promise<void> {
    try {
      const answer = await this.port.list();
      this.rows = (Array.isArray(answer) ? answer : []).flatMap((r) => rowOf(r) ?? []);
    } catch {
      // the list stays as it was
    }
    this.notifyListener();
  }

  /** "确认": a failure shows nothing and only ends the loading state. */
  async confirm(row: FriendRequestRow): Promise<void> {
    if (this.confirming) return;
    this.confirming = row.token;
    this.notifyListener();
    try {
      await this.port.sure(row.token);
      row.status = 1;
      this.notifyListener();
      await this.port.remove(row.to_uid).catch(() => {});
      await this.load();
    } catch {
      // nothing is shown
    }
    this.confirming = undefined;
    this.notifyListener();
  }
}
