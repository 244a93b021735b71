// The sign-in record of this page, kept in local storage under eight keys. Diagnostics may say
// which keys were found, never the token.

import { StorageService } from "./storage_service";

const KEYS = ["token", "uid", "app_id", "role", "is_work", "name", "short_no", "sex"] as const;

export class LoginInfo {
  uid: string | undefined;
  shortNo = "";
  token: string | undefined;
  name: string | undefined;
  appID = "";
  role = "";
  isWork = false;
  sex = 0;

  constructor(private readonly storage: StorageService = StorageService.shared) {}

  save(): void {
    const s = this.storage;
    s.setItem("app_id", this.appID ?? "");
    s.setItem("short_no", this.shortNo ?? "");
    s.setItem("uid", this.uid ?? "");
    s.setItem("token", this.token ?? "");
    s.setItem("name", this.name ?? "");
    s.setItem("role", this.role ?? "");
    s.setItem("is_work", this.isWork ? "1" : "0");
    s.setItem("sex", this.sex === 1 ? "1" : "0");
  }

  load(): void {
    const s = this.storage;
    this.uid = s.getItem("uid") ?? "";
    this.shortNo = s.getItem("short_no") ?? "";
    this.token = s.getItem("token") ?? "";
    this.name = s.getItem("name") ?? "";
    this.appID = s.getItem("app_id") ?? "";
    this.role = s.getItem("role") ?? "";
    this.isWork = s.getItem("is_work") === "1";
    this.sex = s.getItem("sex") === "1" ? 1 : 0;
  }

  /** The sign-in keys present in storage (names only, for diagnostics). */
  presentKeys(): string[] {
    return KEYS.filter((key) => this.storage.getItem(key) !== null);
  }

  isLogined(): boolean {
    return !!this.token;
  }

  logout(): void {
    this.token = undefined;
    this.uid = undefined;
    this.name = undefined;
    this.appID = "";
    this.role = "";
    this.shortNo = "";
    this.isWork = false;
    this.sex = 0;
    for (const key of KEYS) this.storage.removeItem(key);
  }

  setStorageItem(key: string, value: string): void {
    this.storage.setItem(key, value);
  }

  getStorageItem(key: string): string | null {
    return this.storage.getItem(key);
  }

  removeStorageItem(key: string): void {
    this.storage.removeItem(key);
  }
}
