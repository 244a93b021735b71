// @vitest-environment jsdom
// The result card marks the winner's box.

import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Message } from "../../im/model/message";
import { MessageGame } from "../../im/model/contents/basic";
import { roomChatCaches, sdkMessageToChatMsg, type ChatLookup, type ChatMsg } from "./chat_message";
import { GameBubble } from "./GameBubble";

const lookup: ChatLookup = { selfUid: () => "me", personTitle: () => undefined };

function finished(player: string, banker: string): ChatMsg {
  return {
    id: "m1",
    uid: "host",
    name: "host",
    avatarColor: "#000",
    text: "",
    time: "12:00",
    ts: 0,
    seq: 1,
    isSelf: false,
    gameAction: "issue.finished",
    gameData: {
      lottery_game_id: "Bacc01",
      issue_number: "20261216001",
      draw_numbers: [player, banker],
    },
  };
}

afterEach(cleanup);

describe("result card", () => {
  it.each([
    ["the banker's box when the banker has more points", "H2#S3", "D9#CK", "庄"],
    ["the player's box when the player has more points", "H9#SK", "D2#C3", "闲"],
  ])("marks %s", (_, player, banker, winner) => {
    render(<GameBubble msg={finished(player, banker)} plays={[]} lookup={lookup} />);
    const marks = screen.getAllByTestId("winner-mark");
    expect(marks).toHaveLength(1);
    expect(marks[0]?.parentElement?.textContent).toContain(winner);
    expect(screen.getByTestId("result-card").textContent).not.toContain("🏆");
  });

  it("marks no box on a tie", () => {
    render(<GameBubble msg={finished("H2#S3", "D3#C2")} plays={[]} lookup={lookup} />);
    expect(screen.queryByTestId("winner-mark")).toBeNull();
  });
});

describe("the cancel bubble", () => {
  it("shows the cancelled order's amount exactly", () => {
    const placed = new Message(
      Object.assign(new MessageGame(), {
        action: "order.placed",
        data: { order_id: "o1", betting_number: ["B"], betting_amount: "12345678901234567.89" },
      }),
    );
    placed.messageID = "m1";
    sdkMessageToChatMsg(placed, lookup);
    const canceled = {
      ...finished("", ""),
      gameAction: "order.canceled",
      gameData: { order_id: "o1" },
    };
    render(<GameBubble msg={canceled} plays={[]} lookup={lookup} />);
    expect(document.body.textContent).toBe("注单已取消 B 12345678901234567.89");
    roomChatCaches.orders.clear();
  });
});
