// One simulator for a test file: started before its tests, stopped after them, and before each
// test reset to its start with the clients the last test opened closed.

import { afterAll, beforeAll, beforeEach } from "vitest";
import { startChatsim, type RunningChatsim } from "../testing.mjs";
import type { WebClient } from "./web_client.ts";

export interface SimFixture {
  readonly sim: RunningChatsim;
  // WebSocket clients a test opened; closed before the next test.
  readonly clients: WebClient[];
}

export function runningChatsim(): SimFixture {
  let sim: RunningChatsim | undefined;
  const clients: WebClient[] = [];
  beforeAll(async () => {
    sim = await startChatsim();
  });
  afterAll(async () => {
    await sim?.stop();
  });
  beforeEach(async () => {
    for (const c of clients.splice(0)) c.close();
    await fixture.sim.control("POST", "reset");
  });
  const fixture: SimFixture = {
    get sim() {
      if (!sim) throw new Error("the simulator is not running");
      return sim;
    },
    clients,
  };
  return fixture;
}
