// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { PLAYER_SCRIPT, loadNodePlayerScript, type NodePlayerClass } from "./node_player";

type Page = { __nodePlayerReady?: Promise<NodePlayerClass>; NodePlayer?: NodePlayerClass };

const scripts = () =>
  [...document.head.querySelectorAll("script")].filter(
    (s) => s.getAttribute("src") === PLAYER_SCRIPT,
  );

describe("loading the stream player's script", () => {
  it("adds the script once per page and waits for the decoder", async () => {
    const page: Page = {};
    const first = loadNodePlayerScript(document, page);
    expect(loadNodePlayerScript(document, page)).toBe(first);
    expect(scripts()).toHaveLength(1);
    const load = vi.fn((done: () => void) => done());
    page.NodePlayer = { load } as unknown as NodePlayerClass;
    scripts()[0]?.dispatchEvent(new Event("load"));
    await expect(first).resolves.toBe(page.NodePlayer);
    expect(load).toHaveBeenCalledTimes(1);
    scripts()[0]?.remove();
  });

  it("forgets a script that failed, so that the next call loads it again", async () => {
    const page: Page = {};
    const failed = loadNodePlayerScript(document, page);
    scripts()[0]?.dispatchEvent(new Event("error"));
    await expect(failed).rejects.toThrow("播放器加载失败");
    expect(page.__nodePlayerReady).toBeUndefined();
    expect(scripts()).toHaveLength(0);
    const again = loadNodePlayerScript(document, page);
    expect(again).not.toBe(failed);
    expect(scripts()).toHaveLength(1);
  });
});
