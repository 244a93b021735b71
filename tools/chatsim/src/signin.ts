// QR sign-in: codes move waitScan -> scanned (uid) -> authed (auth_code), or expire. Status polls
// are held until the status differs from what that code's poller last heard, or the hold ends.

import { randomBytes, randomUUID } from "node:crypto";

export type LoginStatus = "waitScan" | "scanned" | "authed" | "expired";

export interface LoginCode {
  uuid: string;
  qrcode: string;
  status: LoginStatus;
  uid: string;
  authCode: string;
  createdAt: number;
  device: Record<string, string>;
  lastAnswered: LoginStatus | undefined;
  waiters: Set<() => void>;
  expiry: NodeJS.Timeout;
}

export interface SigninSettings {
  /** How long a status poll is held when nothing changes. */
  pollHoldMs: number;
  /** How long a code lives before it expires unless signed in. */
  codeTtlMs: number;
}

export class Signin {
  readonly codes = new Map<string, LoginCode>();
  private readonly authCodes = new Map<string, string>();
  /** Called with each new code (demo mode confirms it after a while). */
  onNewCode: ((code: LoginCode) => void) | undefined;

  constructor(readonly settings: SigninSettings) {}

  create(device: Record<string, string>): LoginCode {
    const uuid = randomUUID().replace(/-/g, "");
    const code: LoginCode = {
      uuid,
      qrcode: `varnik-login://scan?uuid=${uuid}`,
      status: "waitScan",
      uid: "",
      authCode: "",
      createdAt: Date.now(),
      device,
      lastAnswered: undefined,
      waiters: new Set(),
      expiry: setTimeout(() => this.expire(uuid), this.settings.codeTtlMs),
    };
    code.expiry.unref();
    this.codes.set(uuid, code);
    this.onNewCode?.(code);
    return code;
  }

  /** `latest` names the newest code. */
  find(uuid: string): LoginCode | undefined {
    if (uuid === "latest") return [...this.codes.values()].at(-1);
    return this.codes.get(uuid);
  }

  private change(code: LoginCode, status: LoginStatus): void {
    code.status = status;
    for (const wake of [...code.waiters]) wake();
  }

  scan(code: LoginCode, uid: string): string | undefined {
    if (code.status !== "waitScan" && code.status !== "scanned") return `code is ${code.status}`;
    code.uid = uid;
    this.change(code, "scanned");
    return undefined;
  }

  confirm(code: LoginCode, uid: string): string | undefined {
    if (code.status === "expired" || code.status === "authed") return `code is ${code.status}`;
    code.uid = uid;
    code.authCode = randomBytes(16).toString("hex");
    this.authCodes.set(code.authCode, uid);
    clearTimeout(code.expiry);
    this.change(code, "authed");
    return undefined;
  }

  expire(uuid: string): void {
    const code = this.codes.get(uuid);
    if (!code || code.status === "authed" || code.status === "expired") return;
    clearTimeout(code.expiry);
    this.change(code, "expired");
  }

  /** The status to answer a poll with, once it differs from the last answer or the hold ends. */
  async poll(code: LoginCode, signal: AbortSignal): Promise<LoginCode> {
    if (code.lastAnswered === code.status) {
      await new Promise<void>((resolve) => {
        const done = () => {
          clearTimeout(timer);
          code.waiters.delete(done);
          signal.removeEventListener("abort", done);
          resolve();
        };
        const timer = setTimeout(done, this.settings.pollHoldMs);
        code.waiters.add(done);
        signal.addEventListener("abort", done);
      });
    }
    // a poller that went away heard nothing: the next poll answers at once
    if (!signal.aborted) code.lastAnswered = code.status;
    return code;
  }

  /** The uid of an authorisation code, once. */
  redeem(authCode: string): string | undefined {
    const uid = this.authCodes.get(authCode);
    this.authCodes.delete(authCode);
    return uid;
  }

  close(): void {
    for (const code of this.codes.values()) {
      clearTimeout(code.expiry);
      for (const wake of [...code.waiters]) wake();
    }
    this.codes.clear();
    this.authCodes.clear();
  }
}
