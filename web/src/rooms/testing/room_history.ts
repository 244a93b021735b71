// A room's history for tests: the room's messages 1…n on a service that pages as the chat
// service does, a store that keeps what the provider persists, and the conversation provider
// between them, as a room's first page and its catch-up go in the program.

import { Channel, ChannelTypeLive } from "../../im/model/channel";
import { FakeIm } from "../../im/testing/fake_port";
import type { Logger } from "../../lib/log";
import type { MessageRow } from "../../services/cache/records";
import { Convert } from "../../services/convert/convert";
import { ConversationProvider } from "../../services/datasource/conversation_provider";
import { FakeRest } from "../../services/testing/fake_rest";
import { textMessageRow } from "../../services/testing/message_rows";

/** The sequence numbers from `from` to `to`, both included. */
export const run = (from: number, to: number): number[] =>
  Array.from({ length: Math.max(0, to - from + 1) }, (_, i) => from + i);

/** The text of the room's message of sequence `seq`. */
export const textOf = (seq: number): string => `m${seq}`;

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };

/**
 * The messages 1…`said` of room `roomId` on the service: pull down (0) from start S the newest
 * `limit` up to S (all when S is 0) and from `end` on; pull up (1) the oldest `limit` after S, up
 * to `end`. The store keeps what is persisted.
 */
export function roomHistory(roomId = "room-1") {
  const rest = new FakeRest();
  let said = 0;
  const record = (s: number) => ({
    message_id: 5000 + s,
    message_seq: s,
    from_uid: "u_bob",
    channel_id: roomId,
    channel_type: ChannelTypeLive,
    payload: { type: 1, content: textOf(s) },
  });
  rest.on("POST", "message/channel/sync", (call: { body?: unknown }) => {
    const b = call.body as Record<string, number>;
    const start = b.start_message_seq ?? 0;
    const end = b.end_message_seq ?? 0;
    const all = run(1, said);
    const seqs =
      b.pull_mode === 1
        ? all.filter((s) => s > start && (end === 0 || s <= end)).slice(0, b.limit)
        : all.filter((s) => (start === 0 || s <= start) && s >= end).slice(-(b.limit ?? 30));
    return { messages: seqs.map(record) };
  });
  const stored = new Set<number>();
  const held = () => [...stored].sort((a, b) => a - b);
  const row = (seq: number): MessageRow =>
    textMessageRow({
      id: String(5000 + seq),
      conversation_id: `${ChannelTypeLive}_${roomId}`,
      sender_id: "u_bob",
      content: textOf(seq),
      message_seq: seq,
    });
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
    logger: quiet,
  });
  return {
    provider,
    channel: new Channel(roomId, ChannelTypeLive),
    /** `count` more messages said in the room. */
    say: (count: number) => (said += count),
    /** The store holds these messages (passed by while the user was inside). */
    keep: (seqs: number[]) => seqs.forEach((s) => stored.add(s)),
    storedCount: () => stored.size,
  };
}
