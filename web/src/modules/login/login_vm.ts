// The QR sign-in's view-model: asks for a code, polls its status, renews expired codes (five
// times, then waits for the user) and exchanges the authorisation code for the sign-in record.

import { isRecord } from "../../lib/json";
import { ProviderListener } from "../../data/provider_listener";
import type { WatchedPromise } from "../../lib/watched_promise";

export const LoginStatus = {
  getUUID: "getUUID",
  waitScan: "waitScan",
  scanned: "scanned",
  authed: "authed",
  expired: "expired",
} as const;
export type LoginStatus = (typeof LoginStatus)[keyof typeof LoginStatus];

const KNOWN_STATUSES: readonly string[] = Object.values(LoginStatus);

/** A failed poll waits this long before the next, so a failing service is not flooded. */
export const POLL_RETRY_DELAY_MS = 1000;

export interface DeviceRecord {
  device_id: string;
  device_name: string;
  device_model: string;
}

/** The sign-in fields of the code exchange's answer. */
export interface SignInAnswer {
  app_id?: string;
  uid?: string;
  short_no?: string;
  token?: string;
  name?: string;
  sex?: number;
}

export interface LoginDeps {
  get(
    path: string,
    opts?: { param?: Record<string, unknown>; unauthorizedSignsOut?: boolean },
  ): Promise<unknown>;
  post(path: string, body?: unknown): Promise<unknown>;
  device(): DeviceRecord;
  /** Saves the sign-in record and calls the sign-in hooks. */
  signedIn(answer: SignInAnswer): void;
  /** Why the last session ended before it started (empty when it did not), read once. */
  signInError(): string;
  /** A code request already on its way (the login window asks as it starts), taken at most once,
   *  as the view-model is made; it asks itself when there is none. An answer already come is
   *  the view-model's code from the start. */
  takeEarlyCode?(): WatchedPromise<unknown> | undefined;
}

/** Asks the service for a sign-in code with the device record. */
export function requestLoginCode(deps: Pick<LoginDeps, "get" | "device">): Promise<unknown> {
  return deps.get("user/loginuuid", { param: { ...deps.device() } });
}

type StatusAnswer = { status?: unknown; uid?: unknown; auth_code?: unknown };

function text(value: unknown): string {
  return typeof value === "string"
    ? value
    : value === undefined || value === null
      ? ""
      : String(value);
}

function failureText(error: unknown): string {
  if (isRecord(error)) {
    if (typeof error.msg === "string" && error.msg) return error.msg;
    if (typeof error.message === "string" && error.message) return error.message;
  }
  return "登录失败";
}

export class LoginVM extends ProviderListener {
  loginStatus: LoginStatus = LoginStatus.getUUID;
  uuid = "";
  qrcode = "";
  uid = "";
  qrcodeLoading = false;
  loginLoading = false;
  loginError = "";
  autoRefresh = true;
  readonly expireMaxTryCount = 5;
  private _expireTryCount = 0;
  private _pullErrCount = 0;
  private readonly _pullMaxErrCount = 10;
  private active = false;
  private started = false;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;

  private early: WatchedPromise<unknown> | undefined;

  constructor(private readonly deps: LoginDeps) {
    super();
    this.early = deps.takeEarlyCode?.();
    // an answer that came before this screen: its code is in the screen's first frame
    const known = this.early?.fulfilled();
    if (known) {
      this.early = undefined;
      this.showCode(known.value);
    }
  }

  override didMount(): void {
    this.active = true;
    if (this.started) return;
    this.started = true;
    const error = this.deps.signInError();
    if (error) {
      this.loginError = error;
      // with the code already shown, the next step is a status poll that may answer late
      this.notifyListener();
    }
    this.advance();
  }

  override didUnMount(): void {
    super.didUnMount();
    this.active = false;
    if (this.retryTimer !== undefined) clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.started = false;
  }

  /** One step of the state machine. */
  advance(answer?: StatusAnswer): void {
    switch (this.loginStatus) {
      case LoginStatus.getUUID:
        void this.requestCode();
        return;
      case LoginStatus.waitScan:
        void this.poll();
        return;
      case LoginStatus.scanned:
        this.uid = text(answer?.uid);
        this.notifyListener();
        void this.poll();
        return;
      case LoginStatus.authed:
        this._expireTryCount = 0;
        this._pullErrCount = 0;
        void this.exchange(text(answer?.auth_code));
        return;
      case LoginStatus.expired:
        this._expireTryCount += 1;
        if (this._expireTryCount > this.expireMaxTryCount) {
          this.autoRefresh = false;
          this.notifyListener();
          return;
        }
        this.loginStatus = LoginStatus.getUUID;
        this.advance();
        return;
    }
  }

  /** The refresh button: a new code and the renewal allowance again. */
  restart(): void {
    this._expireTryCount = 0;
    this._pullErrCount = 0;
    this.loginStatus = LoginStatus.getUUID;
    this.autoRefresh = true;
    this.notifyListener();
    this.advance();
  }

  private showCode(answer: unknown): void {
    const record = isRecord(answer) ? answer : {};
    this.uuid = text(record.uuid);
    this.qrcode = text(record.qrcode);
    this.qrcodeLoading = false;
    this.loginStatus = LoginStatus.waitScan;
  }

  private async requestCode(): Promise<void> {
    if (this.qrcodeLoading) return;
    const early = this.early;
    this.early = undefined;
    this.qrcodeLoading = true;
    this.notifyListener();
    try {
      const answer = await (early?.promise ?? requestLoginCode(this.deps));
      if (!this.active) return;
      this.showCode(answer);
      this.notifyListener();
      this.advance();
    } catch {
      this.qrcodeLoading = false;
      this.notifyListener();
    }
  }

  private async poll(): Promise<void> {
    if (!this.active) return;
    const uuid = this.uuid;
    if (this._pullErrCount >= this._pullMaxErrCount) {
      this._pullErrCount = 0;
      this.loginStatus = LoginStatus.getUUID;
      this.advance();
      return;
    }
    let answer: unknown;
    try {
      // a 401 here replaces the login window (a 401 to the other calls before sign-in does not)
      answer = await this.deps.get(`user/loginstatus?uuid=${encodeURIComponent(uuid)}`, {
        unauthorizedSignsOut: true,
      });
    } catch {
      if (!this.active || uuid !== this.uuid) return;
      this._pullErrCount += 1;
      this.retryTimer = setTimeout(() => {
        this.retryTimer = undefined;
        if (uuid === this.uuid) void this.poll();
      }, POLL_RETRY_DELAY_MS);
      return;
    }
    // An answer for an older code is dropped.
    if (!this.active || uuid !== this.uuid) return;
    this._pullErrCount = 0;
    const record: StatusAnswer = isRecord(answer) ? answer : {};
    const status = text(record.status);
    if (!KNOWN_STATUSES.includes(status)) return;
    this.loginStatus = status as LoginStatus;
    this.notifyListener();
    this.advance(record);
  }

  private async exchange(code: string): Promise<void> {
    if (this.loginLoading) return;
    this.loginLoading = true;
    this.loginError = "";
    this.notifyListener();
    try {
      const answer = await this.deps.post(`user/login_authcode/${encodeURIComponent(code)}`, {});
      if (isRecord(answer) && Object.keys(answer).length > 0) {
        this.deps.signedIn(answer as SignInAnswer);
      }
    } catch (error) {
      this.loginError = failureText(error);
      this.loginStatus = LoginStatus.getUUID;
      this.advance();
    } finally {
      this.loginLoading = false;
      this.notifyListener();
    }
  }
}
