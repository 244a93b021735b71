import { describe, expect, it } from "vitest";
import { ChannelInfo } from "../../im/managers/channel_info";
import { MessageGame } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { isEphemeralGameMessage, receiptEnabledFor, toSendAck } from "./live_updates";
import { ackPacket } from "./testing/fake_deps";

function game(action: string): Message {
  const content = new MessageGame();
  content.action = action;
  const m = new Message();
  m.content = content;
  return m;
}

describe("live updates", () => {
  it.each([
    ["18446744073709551615", "18446744073709551615"],
    ["5", "5"],
  ])("an acknowledgement's id %s reads as its exact decimal text", (id, text) => {
    const ack = toSendAck(ackPacket(3, id, 7));
    expect(ack.messageID.toString()).toBe(text);
    expect(ack).toMatchObject({ clientSeq: 3, messageSeq: 7, reasonCode: 1 });
  });

  it.each([
    ["issue.countdown", true],
    ["issue.drawing", true],
    ["order.placed", false],
    ["no.such.action", false],
  ])("game action %s is a passing event: %s", (action, ephemeral) => {
    expect(isEphemeralGameMessage(game(action))).toBe(ephemeral);
  });

  it("asks for read receipts only where the channel says receipt 1", () => {
    const info = new ChannelInfo();
    expect(receiptEnabledFor(undefined)).toBe(false);
    expect(receiptEnabledFor(info)).toBe(false);
    info.orgData = { receipt: 1 };
    expect(receiptEnabledFor(info)).toBe(true);
  });
});
