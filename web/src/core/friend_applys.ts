// Friend requests, kept per user in local storage, and their unread count.

import { isRecord } from "../lib/json";
import { StorageKeys, type StorageService } from "../storage";

export const FriendApplyState = { apply: 0, accepted: 1 } as const;

export interface FriendApply {
  uid: string;
  to_name?: string;
  remark?: string;
  status?: number;
  token?: string;
  unread?: boolean;
  createdAt?: number;
}

/** A stored record rebuilt from its known fields; anything else in it is dropped. */
function storedApply(record: Record<string, unknown>): FriendApply | undefined {
  if (typeof record.uid !== "string" || !record.uid) return undefined;
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  return {
    uid: record.uid,
    to_name: text(record.to_name),
    remark: text(record.remark),
    status: count(record.status),
    token: text(record.token),
    unread: record.unread === true,
    createdAt: count(record.createdAt),
  };
}

export interface FriendApplyDeps {
  storage: StorageService;
  uid: () => string | undefined;
  get: (path: string) => Promise<unknown>;
  del: (path: string) => Promise<unknown>;
  /**
   * Invokes every endpoint of the `friendApplyDataChange` category: the menus refresh and the
   * contacts screen redraws.
   */
  dataChanged: () => void;
  /** Tells the page the unread count the service gave. */
  unreadCountChanged: (count: number) => void;
}

export class FriendApplys {
  constructor(private readonly deps: FriendApplyDeps) {}

  /** Newest first. */
  getFriendApplys(): FriendApply[] {
    const uid = this.deps.uid();
    if (!uid) return [];
    const text = this.deps.storage.getItem(StorageKeys.friendApplys(uid));
    let list: FriendApply[] = [];
    try {
      const parsed: unknown = text ? JSON.parse(text) : [];
      if (Array.isArray(parsed)) {
        list = parsed.filter(isRecord).flatMap((r) => storedApply(r) ?? []);
      }
    } catch {
      list = [];
    }
    return list.sort((a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0));
  }

  addFriendApply(apply: FriendApply): void {
    const list = this.getFriendApplys();
    const at = list.findIndex((a) => a.uid === apply.uid);
    if (at >= 0) list[at] = apply;
    else list.push(apply);
    this.store(list);
    this.deps.dataChanged();
  }

  updateFriendApply(apply: FriendApply): void {
    const list = this.getFriendApplys();
    const at = list.findIndex((a) => a.uid === apply.uid);
    if (at < 0) return;
    list[at] = apply;
    this.store(list);
  }

  async setFriendApplysUnreadCount(): Promise<void> {
    const uid = this.deps.uid();
    if (!uid) return;
    const answer = await this.deps.get("/user/reddot/friendApply");
    const count = isRecord(answer) && typeof answer.count === "number" ? answer.count : 0;
    this.deps.unreadCountChanged(count);
    this.deps.storage.setItem(StorageKeys.friendApplysUnreadCount(uid), String(count));
    // the tab column's entry and the contacts screen's "新朋友" row show the stored count
    this.deps.dataChanged();
  }

  getFriendApplysUnreadCount(): number {
    const uid = this.deps.uid();
    if (!uid) return 0;
    const value = Number(this.deps.storage.getItem(StorageKeys.friendApplysUnreadCount(uid)));
    return Number.isFinite(value) ? value : 0;
  }

  friendApplyMarkAllReaded(): Promise<unknown> {
    const uid = this.deps.uid();
    if (uid) {
      this.deps.storage.setItem(StorageKeys.friendApplysUnreadCount(uid), "0");
      // the badges show the stored count: the contacts screen stays mounted behind the new one
      this.deps.dataChanged();
    }
    return this.deps.del("/user/reddot/friendApply");
  }

  private store(list: FriendApply[]): void {
    const uid = this.deps.uid();
    if (!uid) return;
    this.deps.storage.setItem(StorageKeys.friendApplys(uid), JSON.stringify(list));
  }
}
