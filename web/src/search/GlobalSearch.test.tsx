// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ToastProviders } from "../ui/Toasts";
import { GlobalSearch } from "./GlobalSearch";
import type { SearchDeps } from "./search_vm";

function deps(answer: unknown): SearchDeps {
  return {
    post: async () => answer,
    decode: () => undefined,
    toast: () => {},
    channelInfo: () => undefined,
    requestChannelInfo: () => {},
    onChannelInfo: () => () => {},
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
}

describe("GlobalSearch", () => {
  it("shows names and digests as text; only the service's marks become highlights", async () => {
    const answer = {
      friends: [
        { channel_id: "u1", channel_type: 1, channel_name: '<img src=x onerror="alert(1)">Bob' },
      ],
      groups: [{ channel_id: "g1", channel_type: 2, channel_name: "<b>群</b>" }],
      messages: [
        {
          message_idstr: "1",
          message_seq: 1,
          from_uid: "u1",
          channel: { channel_id: "u1", channel_type: 1, channel_name: "Bob" },
          payload: { type: 1, content: "说<mark>你好</mark><script>x()</script>" },
        },
      ],
    };
    const { container } = render(
      <ToastProviders>
        <GlobalSearch onClick={() => {}} deps={deps(answer)} />
      </ToastProviders>,
    );
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getAllByTestId("search-channel")).toHaveLength(2);
    const results = container.querySelector('[data-testid="search-results"]') as HTMLElement;
    expect(results.querySelectorAll("b, script").length).toBe(0);
    expect([...results.querySelectorAll("img")].every((img) => !img.hasAttribute("onerror"))).toBe(
      true,
    );
    expect([...results.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["你好"]);
    expect(results.textContent).toContain('<img src=x onerror="alert(1)">Bob');
    expect(results.textContent).toContain("<b>群</b>");
    expect(results.textContent).toContain("<script>x()</script>");
  });
});
