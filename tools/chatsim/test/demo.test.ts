// Demo mode: the seeded world, the automatic sign-in and a friend who answers.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startChatsim, type RunningChatsim } from "../testing.mjs";
import { WebClient } from "./web_client.ts";

let sim: RunningChatsim;
beforeAll(async () => {
  sim = await startChatsim({ args: ["--demo"] });
});
afterAll(async () => {
  await sim.stop();
});

describe("demo mode", () => {
  it("signs in by itself, has history with images, and friends answer", async () => {
    const { uuid } = (await (await fetch(`${sim.base}user/loginuuid`)).json()) as { uuid: string };
    let status: { status: string; auth_code?: string };
    do {
      status = (await (
        await fetch(`${sim.base}user/loginstatus?uuid=${uuid}`)
      ).json()) as typeof status;
    } while (status.status !== "authed");
    const record = (await (
      await fetch(`${sim.base}user/login_authcode/${status.auth_code}`, { method: "POST" })
    ).json()) as { uid: string; token: string };
    expect(record.uid).toBe("u_demo");

    const sync = (await (
      await fetch(`${sim.base}conversation/sync`, {
        method: "POST",
        headers: { token: record.token },
        body: "{}",
      })
    ).json()) as { conversations: { last_msg_seq: number }[] };
    // eight friends, the official account and three groups
    expect(sync.conversations).toHaveLength(12);
    const total = sync.conversations.reduce((n, c) => n + c.last_msg_seq, 0);
    expect(total).toBeGreaterThan(300);
    const payment = (await sim.control("GET", "payment")) as { has_password: string[] };
    expect(payment.has_password).toEqual(["u_demo"]);
    const official = (await (
      await fetch(`${sim.base}users/u_varnik`, { headers: { token: record.token } })
    ).json()) as { category: string };
    expect(official.category).toBe("system");
    const image = await fetch(`${sim.base}file/preview/chat/demo/photo-1.png`);
    expect(image.headers.get("content-type")).toBe("image/png");

    const client = await WebClient.connect(sim.wsAddr, record.uid, record.token);
    try {
      client.send({ type: 1, content: "在吗" }, "u_lin", 1);
      await client.until(() => client.recvs.length === 1);
      expect(client.commands.map((c) => c.content?.cmd)).toContain("typing");
      expect(client.recvs[0]!.packet.fromUID).toBe("u_lin");
      expect(client.recvs[0]!.content?.type).toBe(1);
    } finally {
      client.close();
    }
  });
});
