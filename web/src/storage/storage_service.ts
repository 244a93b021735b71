// The web view's local storage, shared by every window. Signing out clears every per-user key;
// the three global keys, the sign-in record's keys and the user's paid red envelopes whose
// message did not go out survive.

export const GLOBAL_KEYS = ["theme-mode", "deviceId", "NotificationIsClose"] as const;
export const LOGIN_PREFIXES = [
  "token",
  "uid",
  "app_id",
  "role",
  "is_work",
  "name",
  "short_no",
  "sex",
] as const;

/** The part of the Web Storage interface the service uses. */
export interface KeyValueStore {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const UNPOSTED_RED_ENVELOPE = "-unposted-red-envelope:";

/** Keys of the per-user lists. */
export const StorageKeys = {
  themeMode: "theme-mode",
  deviceId: "deviceId",
  notificationIsClose: "NotificationIsClose",
  prohibitWords: "prohibitwords",
  showImages: "showImages",
  /** Why the last session ended before it started, for the next login window (read once). */
  signInError: "signInError",
  channelAvatarTag: "channelAvatarTag",
  channelAvatarTagOf: (channelType: number, channelID: string) =>
    `channelAvatarTag:${channelType}${channelID}`,
  channelAvatarDownloadedTagOf: (channelType: number, channelID: string) =>
    `channelAvatarDownloadedTag:${channelType}${channelID}`,
  friendApplys: (uid: string) => `${uid}friendApplys`,
  friendApplysUnreadCount: (uid: string) => `${uid}-friend-applys-unread-count`,
  pinnedMessages: (channelType: number, channelID: string) =>
    `vn_pinned_messages_${channelType}_${channelID}`,
  pinnedVersion: (channelType: number, channelID: string) =>
    `vn_pinned_version_${channelType}_${channelID}`,
  /** Where the user's paid red envelopes whose message is not in the conversation yet begin. */
  unpostedRedEnvelopes: (uid: string) => `${uid}${UNPOSTED_RED_ENVELOPE}`,
  /** The keys of one channel's such envelopes begin so. */
  unpostedRedEnvelopesOf: (uid: string, channelType: number, channelID: string) =>
    `${uid}${UNPOSTED_RED_ENVELOPE}${channelType}:${channelID}:`,
  /** One such envelope. */
  unpostedRedEnvelope: (uid: string, channelType: number, channelID: string, envelopeID: string) =>
    `${uid}${UNPOSTED_RED_ENVELOPE}${channelType}:${channelID}:${envelopeID}`,
  /** The one envelope a channel had in earlier versions, its type and id run together. */
  unpostedRedEnvelopeBefore: (uid: string, channelType: number, channelID: string) =>
    `${uid}${UNPOSTED_RED_ENVELOPE}${channelType}${channelID}`,
} as const;

/**
 * Whether the key holds what belongs to its user beyond a session: the red envelopes paid for
 * whose message did not go out (paid money the next sign-in of the same user offers to post).
 */
function keptForItsUser(key: string): boolean {
  return key.includes(UNPOSTED_RED_ENVELOPE);
}

function survivesSignOut(key: string): boolean {
  return (
    (GLOBAL_KEYS as readonly string[]).includes(key) ||
    LOGIN_PREFIXES.some((prefix) => key.startsWith(prefix)) ||
    keptForItsUser(key)
  );
}

export class StorageService {
  private static instance: StorageService | undefined;

  /** The service over the page's local storage. */
  static get shared(): StorageService {
    StorageService.instance ??= new StorageService(globalThis.localStorage);
    return StorageService.instance;
  }

  constructor(private readonly store: KeyValueStore) {}

  setItem(key: string, value: string): void {
    this.store.setItem(key, value);
  }

  getItem(key: string): string | null {
    return this.store.getItem(key);
  }

  removeItem(key: string): void {
    this.store.removeItem(key);
  }

  /** Every key but the global ones and those beginning with a sign-in prefix. */
  keys(): string[] {
    const keys: string[] = [];
    for (let i = 0; i < this.store.length; i++) {
      const key = this.store.key(i);
      if (key !== null) keys.push(key);
    }
    return keys;
  }

  /** Removes every per-user key (sign-out), but for what a user keeps beyond a session. */
  clearUserCache(): void {
    for (const key of this.keys().filter((k) => !survivesSignOut(k))) this.store.removeItem(key);
  }

  /**
   * Removes every key that begins with a sign-in prefix (the login window's start), but for
   * what a user keeps beyond a session (a uid may begin like a sign-in key).
   */
  clearLoginKeys(): void {
    const login = (k: string) => LOGIN_PREFIXES.some((p) => k.startsWith(p)) && !keptForItsUser(k);
    for (const key of this.keys().filter(login)) this.store.removeItem(key);
  }
}
