// What a send leaves in the store: the open conversation's view-model and the sync manager
// together, over a model of the store's message table.

import { describe, expect, it } from "vitest";
import { Channel } from "../../im/model/channel";
import { MessageText } from "../../im/model/contents/basic";
import { silentLogger } from "../../lib/log";
import { StoreModel } from "../../services/testing/store_model";
import { SyncManager } from "../../services/sync/sync_manager";
import { ConversationVM } from "./conversation_vm";
import {
  ackPacket,
  channel,
  makeDeps,
  msg,
  range,
  SELF,
  settle,
  type FakeWrap,
} from "./testing/fake_deps";

async function setup(lastSeq = 0) {
  const h = makeDeps({ lastSeq });
  const store = new StoreModel();
  // the sync manager listens from the start, before any conversation opens
  const sync = new SyncManager(h.im, store, silentLogger);
  sync.init();
  const vm = new ConversationVM<FakeWrap>(channel, h.deps);
  vm.listen((afterRender) => afterRender?.());
  vm.didMount();
  await settle();
  const ack = (clientSeq: number, messageID: string, messageSeq: number) =>
    h.im.ack(ackPacket(clientSeq, messageID, messageSeq));
  return { h, vm, store, sync, ack };
}

describe("a sent message in the store", () => {
  it("ends as one row under the server id, sent, and the conversation's last message", async () => {
    const { vm, store, ack } = await setup();
    const sent = await vm.sendMessage(new MessageText("hello"));
    await settle();
    ack(sent.clientSeq ?? 0, "700", 41);
    await settle();
    expect(store.rows.map((r) => ({ ...r, payload: JSON.parse(r.payload ?? "null") }))).toEqual([
      {
        id: "700",
        conversation_id: "1_c1",
        client_msg_no: sent.clientMsgNo,
        message_seq: 41,
        status: 1,
        content: "hello",
        payload: { type: 1, content: "hello", format: "" },
      },
    ]);
    expect(store.conversations.get("1_c1")).toMatchObject({
      last_message_id: "700",
      last_message_seq: 41,
    });
  });

  it("a send to another conversation leaves the open one's messages and rows alone", async () => {
    const { vm, store, sync, ack } = await setup(3);
    for (const m of range(1, 3, { from: SELF })) await sync.persistMessage(m);
    const shown = vm.messages.map((w) => [w.messageID, w.messageSeq]);
    const sent = await vm.sendMessage(new MessageText("forwarded"), new Channel("c2", 1));
    // messages loaded from the service carry their senders' client numbers, the send's among them
    for (const w of vm.messages) w.message.clientSeq = sent.clientSeq;
    await settle();
    ack(sent.clientSeq ?? 0, "800", 9);
    await settle();
    expect(vm.messages.map((w) => [w.messageID, w.messageSeq])).toEqual(shown);
    expect(store.rows.map((r) => [r.conversation_id, r.id, r.message_seq, r.status])).toEqual([
      ["1_c1", "id1", 1, 1],
      ["1_c1", "id2", 2, 1],
      ["1_c1", "id3", 3, 1],
      ["1_c2", "800", 9, 1],
    ]);
  });

  it("keeps a received message of the open conversation that shares the send's number", async () => {
    const { h, vm, store, ack } = await setup();
    const sent = await vm.sendMessage(new MessageText("mine"));
    const theirs = msg({ seq: 5, text: "theirs" });
    theirs.clientSeq = sent.clientSeq;
    for (const l of h.listeners.message) l(theirs);
    await settle();
    ack(sent.clientSeq ?? 0, "900", 6);
    await settle();
    const shown = vm.messages.map((w) => [w.content.conversationDigest, w.messageID]);
    expect(shown.sort()).toEqual([
      ["mine", "900"],
      ["theirs", "id5"],
    ]);
    expect(store.rows.map((r) => [r.id, r.content])).toEqual([
      ["900", "mine"],
      ["id5", "theirs"],
    ]);
  });
});
