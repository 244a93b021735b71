// The room's channel configuration, cached for a minute, with one request in flight per room.

import type { ChannelConfig } from "../game/plays";

export const CONFIG_TTL_MS = 60_000;

export class ChannelConfigCache {
  private readonly entries = new Map<string, { config: ChannelConfig; at: number }>();
  private readonly inFlight = new Map<string, Promise<ChannelConfig>>();

  constructor(
    private readonly fetchConfig: (roomId: string) => Promise<ChannelConfig>,
    private readonly now: () => number = () => Date.now(),
  ) {}

  /** A cached configuration younger than the TTL. */
  fresh(roomId: string): ChannelConfig | undefined {
    const entry = this.entries.get(roomId);
    return entry && this.now() - entry.at < CONFIG_TTL_MS ? entry.config : undefined;
  }

  get(roomId: string): Promise<ChannelConfig> {
    const cached = this.fresh(roomId);
    if (cached) return Promise.resolve(cached);
    const pending = this.inFlight.get(roomId);
    if (pending) return pending;
    const request = this.fetchConfig(roomId)
      .then((config) => {
        this.entries.set(roomId, { config, at: this.now() });
        return config;
      })
      .finally(() => this.inFlight.delete(roomId));
    this.inFlight.set(roomId, request);
    return request;
  }
}
