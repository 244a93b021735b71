// The JSON fixture a world is seeded from (tools/chatsim/fixtures/*.json).

import { readFileSync } from "node:fs";
import type { PaymentFixture } from "../payment/payment_fixture.ts";

export interface FixtureUser {
  uid: string;
  name: string;
  short_no?: string;
  sex?: number;
  token: string;
  avatar_version?: number;
  category?: string;
}

export interface FixtureGroup {
  group_no: string;
  name: string;
  notice?: string;
  owner: string;
  managers?: string[];
  members: string[];
  /** Members who saved the group to their contacts (`group/my`). */
  saved_by?: string[];
  /** The group's live-stream address; "{origin}" stands for the service's own origin. */
  video_url?: string;
}

export interface FixtureMessage {
  channel_id: string;
  channel_type: number;
  from_uid: string;
  payload: Record<string, unknown>;
  timestamp?: number;
  message_id?: string;
}

export interface Fixture {
  users: FixtureUser[];
  friends?: { uid: string; friend: string; remark?: string }[];
  friend_requests?: { from_uid: string; to_uid: string; remark?: string }[];
  groups?: FixtureGroup[];
  messages?: FixtureMessage[];
  prohibit_words?: string[];
  app_config?: Record<string, unknown>;
  app_version?: Record<string, unknown>;
  payment?: PaymentFixture;
}

export const DEFAULT_FIXTURE = new URL("../../fixtures/default.json", import.meta.url);

export function loadFixture(path: string | URL): Fixture {
  const fixture = JSON.parse(readFileSync(path, "utf8")) as Fixture;
  if (!Array.isArray(fixture.users)) throw new Error(`fixture ${String(path)} has no users`);
  return fixture;
}
