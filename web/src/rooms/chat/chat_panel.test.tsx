// @vitest-environment jsdom
// The room chat's list under a busy round, with the virtualised list drawing every row.

import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { forwardRef, useImperativeHandle, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../../im/model/channel";
import { MessageGame, MessageText } from "../../im/model/contents/basic";
import { Message } from "../../im/model/message";
import { Reply } from "../../im/model/message_content";
import { roomsApi } from "../api/rooms_api";
import { useRoomPortForTests, type RoomPort } from "../room_port.page";
import { ChatPanel } from "./ChatPanel";

vi.mock("react-virtuoso", () => ({
  Virtuoso: forwardRef(function AllRows(
    props: {
      data: unknown[];
      itemContent(i: number, item: unknown): ReactNode;
      computeItemKey(i: number, item: unknown): string;
    },
    ref,
  ) {
    useImperativeHandle(ref, () => ({ scrollToIndex: () => {} }));
    return (
      <div>
        {props.data.map((item, i) => (
          <div key={props.computeItemKey(i, item)}>{props.itemContent(i, item)}</div>
        ))}
      </div>
    );
  }),
}));

let seq = 0;
function message(from: string, content: Message["content"]): Message {
  const m = new Message();
  seq += 1;
  m.content = content;
  m.fromUID = from;
  m.messageSeq = seq;
  m.messageID = `m${seq}`;
  m.timestamp = 1_765_800_000;
  m.channel = new Channel("r1", 9);
  return m;
}
function settled(bet: Message): Message {
  const g = new MessageGame();
  g.action = "order.settled";
  g.data = [{ betting_number: ["B"], winning_status: 2, winning_amount: 195 }];
  g.reply = Object.assign(new Reply(), { messageID: bet.messageID, fromUID: bet.fromUID });
  return message("host-r1", g);
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the room chat's list", () => {
  it("keeps the listed messages when a round settles more bets of other users than it keeps", async () => {
    const listeners = new Set<(m: Message) => void>();
    const port: RoomPort = {
      selfUid: () => "me",
      selfName: () => "小明",
      onMessage: (l) => (listeners.add(l), () => listeners.delete(l)),
      onCommand: () => () => {},
      onChannelInfo: () => () => {},
      onSendAck: () => () => {},
      personTitle: () => undefined,
      hasPersonInfo: () => true,
      fetchPersonInfo: () => {},
      sendText: async () => {},
      firstPage: async () => [],
      toast: () => {},
      onWindowClose: () => () => {},
    };
    const restore = useRoomPortForTests(port);
    vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
    render(<ChatPanel roomId="r1" plays={[]} initialMutedUntil={undefined} />);
    const deliver = (m: Message) => listeners.forEach((l) => l(m));
    const texts = Array.from({ length: 150 }, (_, i) =>
      message(`u${i % 5}`, new MessageText(`第 ${i} 条`)),
    );
    texts.forEach(deliver);
    const own = message("me", new MessageText("庄 100"));
    for (const bet of texts) deliver(settled(bet));
    deliver(settled(own));
    await waitFor(() => expect(screen.getAllByTestId("chat-message")).toHaveLength(151));
    const rows = screen.getAllByTestId("chat-message");
    expect(rows[0]?.textContent).toContain("第 0 条");
    expect(rows.at(-1)?.dataset.action).toBe("order.settled");
    restore();
  });
});
