// A room's first page through the conversation provider, against a service that pages as the
// chat service does: a room of 300 messages opens on its newest 50, and coming back shows what
// came while the user was away.

import { describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import type { Message } from "../../im/model/message";
import { FakeIm } from "../../im/testing/fake_port";
import type { MessageRow } from "../../services/cache/records";
import { Convert } from "../../services/convert/convert";
import { ConversationProvider } from "../../services/datasource/conversation_provider";
import { FakeRest } from "../../services/testing/fake_rest";
import { textMessageRow } from "../../services/testing/message_rows";
import { roomFirstLoad } from "../room_channel";
import { FIRST_PAGE_SIZE } from "./ChatPanel";

const quiet = () => ({ info: vi.fn(), warn: vi.fn(), error: vi.fn() });
const run = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const seqsOf = (messages: readonly Message[]) => messages.map((m) => m.messageSeq);

const row = (seq: number): MessageRow =>
  textMessageRow({
    id: String(5000 + seq),
    conversation_id: "9_room-1",
    sender_id: "u_bob",
    content: `m${seq}`,
    message_seq: seq,
  });

/**
 * The room's messages 1…`said` on the service, which pages as the chat service does: pull down
 * (0) from start S the newest `limit` up to S (all when S is 0) and from `end` on; pull up (1)
 * the oldest `limit` after S, up to `end`. The store keeps what is persisted.
 */
function roomWorld() {
  const rest = new FakeRest();
  let said = 0;
  rest.on("POST", "message/channel/sync", (call: { body?: unknown }) => {
    const b = call.body as Record<string, number>;
    const start = b.start_message_seq ?? 0;
    const end = b.end_message_seq ?? 0;
    const all = run(1, said);
    const seqs =
      b.pull_mode === 1
        ? all.filter((s) => s > start && (end === 0 || s <= end)).slice(0, b.limit)
        : all.filter((s) => (start === 0 || s <= start) && s >= end).slice(-(b.limit ?? 30));
    return {
      messages: seqs.map((s) => ({
        message_id: 5000 + s,
        message_seq: s,
        from_uid: "u_bob",
        channel_id: "room-1",
        channel_type: 9,
        payload: { type: 1, content: `m${s}` },
      })),
    };
  });
  const stored = new Set<number>();
  const held = () => [...stored].sort((a, b) => a - b);
  const cache = {
    getMessages: async (_id: string, limit = 50) => held().slice(-limit).map(row),
    getLastMessageSeq: async () => held().at(-1) ?? null,
    getFirstGapSeq: async () => held().find((s) => !stored.has(s + 1)) ?? null,
    deleteConversation: async () => {},
  };
  const im = new FakeIm();
  const provider = new ConversationProvider({
    rest,
    direct: rest.direct(),
    cache,
    im,
    convert: new Convert(im),
    persistMessage: async (m) => void stored.add(m.messageSeq),
    logger: quiet(),
  });
  return {
    provider,
    say: (count: number) => (said += count),
    keep: (seqs: number[]) => seqs.forEach((s) => stored.add(s)),
    storedCount: () => stored.size,
  };
}

const room = new Channel("room-1", 9);

describe("a room's first page", () => {
  it("opens a room of 300 on its newest 50; back, it shows what came while away", async () => {
    const { provider, say, keep, storedCount } = roomWorld();
    say(300);
    const first = await provider.syncMessagesFirstLoad(room, roomFirstLoad(FIRST_PAGE_SIZE));
    expect(first.fromCache).toBe(false);
    expect(seqsOf(first.messages)).toEqual(run(251, 300));
    await vi.waitFor(() => expect(storedCount()).toBe(50));
    // 20 live messages while inside, stored as they pass; then 100 while away
    say(20);
    keep(run(301, 320));
    say(100);
    const onNewer = vi.fn();
    const back = await provider.syncMessagesFirstLoad(
      room,
      roomFirstLoad(FIRST_PAGE_SIZE),
      onNewer,
    );
    expect(back.fromCache).toBe(true);
    expect(seqsOf(back.messages)).toEqual(run(271, 320));
    await vi.waitFor(() => expect(onNewer).toHaveBeenCalled());
    expect(seqsOf(onNewer.mock.calls[0]?.[0] as Message[])).toEqual(run(321, 420));
  });

  it("after a long absence the catch-up brings the newest, not the first after a hole", async () => {
    const { provider, say, keep } = roomWorld();
    say(800);
    // an old visit's page and a later one: a hole between them
    keep([...run(1, 50), ...run(281, 300)]);
    const onNewer = vi.fn();
    await provider.syncMessagesFirstLoad(room, roomFirstLoad(FIRST_PAGE_SIZE), onNewer);
    await vi.waitFor(() => expect(onNewer).toHaveBeenCalled());
    expect(seqsOf(onNewer.mock.calls[0]?.[0] as Message[])).toEqual(run(701, 800));
  });
});
