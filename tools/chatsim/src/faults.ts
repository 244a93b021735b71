// Faults switched on by tests through the control API. Each link fault may name a `uid` to hit
// only that user's links; counted faults switch themselves off when used up.

export interface LinkFault {
  uid?: string;
  /** How many times the fault still fires (undefined: until cleared). */
  count?: number;
  code?: number;
  ms?: number;
}

export interface RouteFault {
  method?: string;
  /** A path below /v1/ ("message/channel/sync") or a route pattern ("groups/:no/members"). */
  path: string;
  status?: number;
  msg?: string;
  count?: number;
  ms?: number;
  /** Only calls that carry no `token` header fail (a service that refuses anonymous reads). */
  withoutToken?: boolean;
  /** A delay holds the answer, made at once, instead of the call (a slow way back). */
  after?: boolean;
}

export const LINK_FAULTS = [
  "ignore_pings",
  "wrong_msg_key",
  "split_frames",
  "coalesce",
  "refuse_connack",
  "silent_connect",
  "delay_sendack",
  "sendack_reason",
] as const;
export type LinkFaultName = (typeof LINK_FAULTS)[number];

export class Faults {
  private link = new Map<LinkFaultName, LinkFault>();
  private failures: RouteFault[] = [];
  private delays: RouteFault[] = [];

  setLink(name: LinkFaultName, fault: LinkFault | null): void {
    if (fault === null) this.link.delete(name);
    else this.link.set(name, { ...fault });
  }

  /** The fault when it applies to `uid`; `consume` uses up one count. */
  linkFault(name: LinkFaultName, uid: string, consume = false): LinkFault | undefined {
    const f = this.link.get(name);
    if (!f || (f.uid !== undefined && f.uid !== uid)) return undefined;
    if (consume && f.count !== undefined) {
      f.count -= 1;
      if (f.count <= 0) this.link.delete(name);
    }
    return f;
  }

  failRoute(fault: RouteFault): void {
    this.failures.push({ count: 1, status: 500, ...fault });
  }

  slowRoute(fault: RouteFault): void {
    this.delays = this.delays.filter((d) => !(d.path === fault.path && d.method === fault.method));
    if ((fault.ms ?? 0) > 0) this.delays.push({ ...fault });
  }

  private static matches(f: RouteFault, method: string, path: string, pattern: string): boolean {
    if (f.method && f.method.toUpperCase() !== method) return false;
    const want = f.path.replace(/^\/+/, "");
    return want === path || want === pattern;
  }

  /** A failure to answer instead of the route, using up one of its count. */
  takeFailure(
    method: string,
    path: string,
    pattern: string,
    hasToken = false,
  ): RouteFault | undefined {
    const i = this.failures.findIndex(
      (f) => Faults.matches(f, method, path, pattern) && !(f.withoutToken && hasToken),
    );
    if (i < 0) return undefined;
    const f = this.failures[i] as RouteFault;
    f.count = (f.count ?? 1) - 1;
    if (f.count <= 0) this.failures.splice(i, 1);
    return f;
  }

  /** How long a call waits before it is handled (`after` false) or before its answer goes. */
  delayOf(method: string, path: string, pattern: string, after = false): number {
    const f = this.delays.find((d) => Faults.matches(d, method, path, pattern));
    return f && !!f.after === after ? (f.ms ?? 0) : 0;
  }

  clear(): void {
    this.link.clear();
    this.failures = [];
    this.delays = [];
  }

  dump(): Record<string, unknown> {
    return {
      link: Object.fromEntries(this.link),
      route_failures: this.failures,
      route_delays: this.delays,
    };
  }
}
