// @vitest-environment jsdom
// The room chat's list under a busy round, with the virtualised list drawing every row.

import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { forwardRef, useImperativeHandle, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../../im/model/message";
import { roomsApi } from "../api/rooms_api";
import { useRoomPortForTests } from "../room_port.page";
import { fakeRoomPort, RoomStream } from "../testing/room_stream";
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

const room = new RoomStream("r1");
/** Each member's bet settled, as the host answers it. */
const settled = (bet: Message) =>
  room.settled(
    {
      uid: bet.fromUID,
      order_id: `o${bet.messageSeq}`,
      betting_number: ["B"],
      betting_amount: 100,
    },
    bet,
  );

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the room chat's list", () => {
  it("keeps the listed messages when a round settles more bets of other users than it keeps", async () => {
    const port = fakeRoomPort({ uid: "me", name: "小明" });
    const restore = useRoomPortForTests(port);
    vi.spyOn(roomsApi, "fetchRoomMembers").mockResolvedValue([]);
    render(<ChatPanel roomId="r1" plays={[]} initialMutedUntil={undefined} />);
    const texts = Array.from({ length: 150 }, (_, i) => room.text(`u${i % 5}`, `第 ${i} 条`));
    texts.forEach(port.deliver);
    const own = room.text("me", "庄 100");
    for (const bet of texts) port.deliver(settled(bet));
    port.deliver(settled(own));
    await waitFor(() => expect(screen.getAllByTestId("chat-message")).toHaveLength(151));
    const rows = screen.getAllByTestId("chat-message");
    expect(rows[0]?.textContent).toContain("第 0 条");
    expect(rows.at(-1)?.dataset.action).toBe("order.settled");
    restore();
  });
});
