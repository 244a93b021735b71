// A room's first page through the conversation provider, against a service that pages as the
// chat service does: a room of 300 messages opens on its newest 50, and coming back shows what
// came while the user was away.

import { describe, expect, it, vi } from "vitest";
import type { Message } from "../../im/model/message";
import { roomFirstLoad } from "../room_channel";
import { roomHistory, run } from "../testing/room_history";
import { FIRST_PAGE_SIZE } from "./ChatPanel";
import { eventually } from "../../lib/testing/eventually";

const seqsOf = (messages: readonly Message[]) => messages.map((m) => m.messageSeq);

describe("a room's first page", () => {
  it("opens a room of 300 on its newest 50; back, it shows what came while away", async () => {
    const { provider, channel, say, keep, storedCount } = roomHistory();
    say(300);
    const first = await provider.syncMessagesFirstLoad(channel, roomFirstLoad(FIRST_PAGE_SIZE));
    expect(first.fromCache).toBe(false);
    expect(seqsOf(first.messages)).toEqual(run(251, 300));
    await eventually(() => expect(storedCount()).toBe(50));
    // 20 live messages while inside, stored as they pass; then 100 while away
    say(20);
    keep(run(301, 320));
    say(100);
    const onNewer = vi.fn();
    const back = await provider.syncMessagesFirstLoad(
      channel,
      roomFirstLoad(FIRST_PAGE_SIZE),
      onNewer,
    );
    expect(back.fromCache).toBe(true);
    expect(seqsOf(back.messages)).toEqual(run(271, 320));
    await eventually(() => expect(onNewer).toHaveBeenCalled());
    expect(seqsOf(onNewer.mock.calls[0]?.[0] as Message[])).toEqual(run(321, 420));
    // a full page, yet right after the stored one: nothing left out
    expect(onNewer.mock.calls[0]?.[1]).toBe(false);
  });

  it.each([
    ["99 away: all of them", 99, run(321, 419), false],
    ["101 away: the newest 100, one left out", 101, run(322, 421), true],
    ["300 away: the newest 100, 200 left out", 300, run(521, 620), true],
  ])("the catch-up after a stored page, %s", async (_, away, seqs, leftOut) => {
    const { provider, channel, say, keep } = roomHistory();
    say(320);
    keep(run(271, 320));
    say(away);
    const onNewer = vi.fn();
    await provider.syncMessagesFirstLoad(channel, roomFirstLoad(FIRST_PAGE_SIZE), onNewer);
    await eventually(() => expect(onNewer).toHaveBeenCalled());
    expect(seqsOf(onNewer.mock.calls[0]?.[0] as Message[])).toEqual(seqs);
    expect(onNewer.mock.calls[0]?.[1]).toBe(leftOut);
  });

  it("after a long absence the catch-up brings the newest, not the first after a hole", async () => {
    const { provider, channel, say, keep } = roomHistory();
    say(800);
    // an old visit's page and a later one: a hole between them
    keep([...run(1, 50), ...run(281, 300)]);
    const onNewer = vi.fn();
    await provider.syncMessagesFirstLoad(channel, roomFirstLoad(FIRST_PAGE_SIZE), onNewer);
    await eventually(() => expect(onNewer).toHaveBeenCalled());
    expect(seqsOf(onNewer.mock.calls[0]?.[0] as Message[])).toEqual(run(701, 800));
  });
});
