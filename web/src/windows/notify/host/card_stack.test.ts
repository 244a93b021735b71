import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NotificationPayload } from "../payload";
import { AUTO_DISMISS_MS, CardStack, MAX_ITEMS, type Card } from "./card_stack";

function card(id: string): NotificationPayload {
  return {
    id,
    channelId: `c-${id}`,
    channelType: 1,
    title: id,
    body: "",
    avatarText: "",
    avatarColor: "",
    fromUid: "",
    messageId: "",
  };
}

// Cards that run out together are removed one timer tick later (1 ms under fake timers).
const TICK = 1;

describe("the card stack", () => {
  let changes: (readonly Card[])[];
  let stack: CardStack;
  const ids = () => stack.items.map((c) => c.payload.id);
  const keyAt = (at: number) => {
    const found = stack.items[at];
    if (!found) throw new Error(`no card at ${at}`);
    return found.key;
  };

  beforeEach(() => {
    vi.useFakeTimers();
    changes = [];
    stack = new CardStack((cards) => changes.push(cards));
  });
  afterEach(() => {
    stack.dispose();
    vi.useRealTimers();
  });

  it("keeps the newest five: a sixth removes the oldest", () => {
    expect(MAX_ITEMS).toBe(5);
    for (const id of ["1", "2", "3", "4", "5", "6"]) stack.add(card(id));
    expect(ids()).toEqual(["2", "3", "4", "5", "6"]);
    expect(changes).toHaveLength(6);
  });

  it("removes cards after five seconds: a change restarts every timer, cards due together go together", () => {
    stack.add(card("a"));
    vi.advanceTimersByTime(4000);
    stack.add(card("b"));
    vi.advanceTimersByTime(4000);
    expect(ids()).toEqual(["a", "b"]);
    const count = changes.length;
    vi.advanceTimersByTime(AUTO_DISMISS_MS - 4000 + TICK);
    // Both timers ran out together: both cards go in one change.
    expect(ids()).toEqual([]);
    expect(changes.slice(count)).toEqual([[]]);
  });

  it("cards arriving every four seconds keep the earlier ones on screen", () => {
    for (const id of ["1", "2", "3", "4"]) {
      stack.add(card(id));
      vi.advanceTimersByTime(4000);
    }
    expect(ids()).toEqual(["1", "2", "3", "4"]);
  });

  it("pauses the card under the pointer and gives it a full period after the pointer leaves", () => {
    stack.add(card("a"));
    stack.add(card("b"));
    const a = keyAt(0);
    stack.pointerEnter(a);
    vi.advanceTimersByTime(60_000);
    expect(ids()).toEqual(["a"]);
    stack.pointerLeave(a);
    vi.advanceTimersByTime(AUTO_DISMISS_MS - 1);
    expect(ids()).toEqual(["a"]);
    vi.advanceTimersByTime(1 + TICK);
    expect(ids()).toEqual([]);
  });

  it("a card whose timer restarted later outlives the ones that ran out", () => {
    stack.add(card("a"));
    stack.add(card("b"));
    const b = keyAt(1);
    stack.pointerEnter(b);
    vi.advanceTimersByTime(1000);
    stack.pointerLeave(b);
    vi.advanceTimersByTime(AUTO_DISMISS_MS - 1000 + TICK);
    expect(ids()).toEqual(["b"]);
    // The removal of "a" changed the list: "b" gets a full period from then.
    vi.advanceTimersByTime(AUTO_DISMISS_MS - 1);
    expect(ids()).toEqual(["b"]);
    vi.advanceTimersByTime(1 + TICK);
    expect(ids()).toEqual([]);
  });

  it("a hovered card stays paused while other cards change", () => {
    stack.add(card("a"));
    const a = keyAt(0);
    stack.pointerEnter(a);
    stack.add(card("b"));
    vi.advanceTimersByTime(AUTO_DISMISS_MS + TICK);
    expect(ids()).toEqual(["a"]);
  });

  it("removes one card, or all; unknown keys change nothing", () => {
    stack.add(card("a"));
    stack.add(card("b"));
    stack.remove(keyAt(0));
    expect(ids()).toEqual(["b"]);
    const count = changes.length;
    stack.remove(12345);
    expect(changes).toHaveLength(count);
    stack.clear();
    expect(ids()).toEqual([]);
    stack.clear();
    expect(changes).toHaveLength(count + 1);
    vi.advanceTimersByTime(AUTO_DISMISS_MS * 2);
    expect(changes).toHaveLength(count + 1);
  });
});
