// The bridge script the program injects into every page (src/platform/assets/page_bridge.js),
// run in a context of its own with a stand-in for WebKit's message handler: what it posts.

import { readFileSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { describe, expect, it } from "vitest";
import type { VarnikBridge } from "./bridge";

const scriptPath = path.resolve(__dirname, "../../../src/platform/assets/page_bridge.js");
const KEY = "k3y";

function loadBridge(restored = false): { bridge: VarnikBridge; posted: string[] } {
  const script = readFileSync(scriptPath, "utf8")
    .replace("__VARNIK_LABEL__", JSON.stringify("main"))
    .replace("__VARNIK_API_BASE__", JSON.stringify("http://chat.test/v1/"))
    .replace("__VARNIK_GATEWAY_DEFAULT_TOKEN__", JSON.stringify(""))
    .replace("__VARNIK_BRIDGE_KEY__", JSON.stringify(KEY))
    .replace("__VARNIK_RESTORED__", String(restored));
  const posted: string[] = [];
  const window: Record<string, unknown> = {
    webkit: { messageHandlers: { varnik: { postMessage: (text: string) => posted.push(text) } } },
    crypto: { getRandomValues: (bytes: Uint8Array) => bytes.fill(7) },
  };
  vm.runInNewContext(script, { window });
  return { bridge: window.__VARNIK__ as VarnikBridge, posted };
}

/** The JSON of a posted text, after the key. */
function messageOf(text: string): Record<string, unknown> {
  expect(text.startsWith(KEY)).toBe(true);
  return JSON.parse(text.slice(KEY.length)) as Record<string, unknown>;
}

// JSON.stringify's escape of a lone surrogate: no character, refused by the native reader
const LONE_ESCAPE = /\\u[dD][89a-fA-F][0-9a-fA-F]{2}/;

describe("the bridge script's messages", () => {
  it("carry well-formed texts only: a lone surrogate in a name or a value becomes U+FFFD", () => {
    const { bridge, posted } = loadBridge();
    void bridge.invoke("save_messages", {
      messages: [
        { content: "一", sender_name: "Erin 😀" },
        { content: "二 \ud83d", sender_name: "Erin \ud83d" },
        { content: "\ude00三", sender_name: "😀\ud83d\ude00\udc00" },
      ],
      "key \ud800": { nested: [["\udbff"]] },
    });
    bridge.emit("seen", { "\udfff": "\ud83d" });
    void bridge.plugin("dialog", "save", { defaultPath: "a\ud83d.txt" });
    expect(posted).toHaveLength(3);
    for (const text of posted) expect(text).not.toMatch(LONE_ESCAPE);
    const [invoked, emitted, plugged] = posted.map(messageOf);
    expect(invoked?.args).toEqual({
      messages: [
        { content: "一", sender_name: "Erin 😀" },
        { content: "二 \ufffd", sender_name: "Erin \ufffd" },
        { content: "\ufffd三", sender_name: "😀😀\ufffd" },
      ],
      "key \ufffd": { nested: [["\ufffd"]] },
    });
    expect(emitted?.payload).toEqual({ "\ufffd": "\ufffd" });
    expect(plugged?.args).toEqual({ defaultPath: "a\ufffd.txt" });
  });

  it("keep every member, one named __proto__ included, and well-formed texts as they were", () => {
    const { bridge, posted } = loadBridge();
    const args = JSON.parse(
      '{"__proto__":{"x":"\\ud83d"},"\\ud83d":1,"n":[1,null,true]}',
    ) as unknown;
    void bridge.invoke("echo", args);
    void bridge.invoke("echo", { text: "plain 文字 😀", list: [1, "two"] });
    const text = posted[0]?.slice(KEY.length) ?? "";
    expect(text).toContain('"__proto__":{"x":"\ufffd"}');
    expect(text).toContain('"\ufffd":1,"n":[1,null,true]');
    expect(messageOf(posted[1] ?? "").args).toEqual({ text: "plain 文字 😀", list: [1, "two"] });
  });

  it.each([
    ["a date", new Date(0), "1970-01-01T00:00:00.000Z"],
    ["a toJSON's text", { toJSON: () => "x\ud83d" }, "x\ufffd"],
    ["a toJSON's member names", { toJSON: () => ({ "\udc00": 1 }) }, { "\ufffd": 1 }],
    ["a boxed text", new String("y\ud83d"), "y\ufffd"],
    ["an array with holes", Object.assign(new Array<number>(3), { 0: 1, 2: 3 }), [1, null, 3]],
    ["a map", new Map([["a", 1]]), {}],
    ["bytes", new Uint8Array([1, 255]), { 0: 1, 1: 255 }],
    [
      "a backslash before ud83d, and one before a lone surrogate",
      "\\ud83d \\\ud83d",
      "\\ud83d \\\ufffd",
    ],
  ])("write %s as JSON.stringify does, a lone surrogate as U+FFFD", (_name, value, expected) => {
    const { bridge, posted } = loadBridge();
    void bridge.invoke("echo", { value });
    expect(messageOf(posted[0] ?? "").args).toEqual({ value: expected });
  });

  it("refuse a call JSON.stringify cannot write with its own error, lone surrogates or not", async () => {
    const { bridge, posted } = loadBridge();
    for (const name of ["a", "a\ud83d"]) {
      const cycle: Record<string, unknown> = {};
      cycle[name] = cycle;
      await expect(bridge.invoke("echo", cycle)).rejects.toMatch(/circular|cyclic/i);
    }
    expect(posted).toEqual([]);
  });
});

describe("the bridge of a restored page", () => {
  it.each([false, true])("says whether the page is restored (%s), read-only", (restored) => {
    const { bridge } = loadBridge(restored);
    expect(bridge.restored).toBe(restored);
    expect(() => {
      (bridge as { restored?: boolean }).restored = !restored;
    }).toThrow();
  });
});
