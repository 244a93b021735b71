// @vitest-environment jsdom
// The result card marks the winner's box.

import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ChatLookup, ChatMsg } from "./chat_message";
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
