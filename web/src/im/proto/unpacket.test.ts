import { describe, expect, it } from "vitest";
import type { Logger } from "../../lib/log";
import { PacketSplitter } from "./unpacket";

const unhex = (text: string) => Uint8Array.from(Buffer.from(text.replace(/\s+/g, ""), "hex"));
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString("hex");

function splitter() {
  const lines: string[] = [];
  const log: Logger = {
    info: (line) => lines.push(String(line)),
    warn: (line) => lines.push(String(line)),
    error: (line) => lines.push(String(line)),
  };
  return { s: new PacketSplitter(log), lines };
}

const SENDACK = "4011" + "00000000000000ff" + "00000001" + "00000002" + "01"; // 17-byte body
const DISCONNECT = "9003000000";

describe("packet splitter", () => {
  it.each([
    ["one packet", [SENDACK], [SENDACK], ""],
    [
      "two packets in one message",
      [SENDACK + DISCONNECT],
      [SENDACK, DISCONNECT],
      "粘包  大于1个包",
    ],
    [
      "a PONG followed by packets",
      ["80" + DISCONNECT + "80"],
      ["80", DISCONNECT, "80"],
      "粘包  大于1个包",
    ],
    [
      "a packet split over two messages",
      [SENDACK.slice(0, 12), SENDACK.slice(12)],
      [SENDACK],
      "还有包未到，存入缓存！！！",
    ],
    [
      "a message ending inside the length field",
      ["40", SENDACK.slice(2)],
      [SENDACK],
      "包的剩余长度的长度不够完整！",
    ],
    [
      "a packet and a half, then the rest",
      [DISCONNECT + SENDACK.slice(0, 8), SENDACK.slice(8)],
      [DISCONNECT, SENDACK],
      "还有包未到，存入缓存！！！",
    ],
  ])("%s", (_name, messages, expected, line) => {
    const { s, lines } = splitter();
    const found: string[] = [];
    for (const message of messages) {
      const result = s.unpacket(unhex(message));
      expect(result.error).toBeUndefined();
      found.push(...result.packets.map(hex));
    }
    expect(found).toEqual(expected.map((p) => p.replace(/\s+/g, "")));
    expect(s.pending).toBe(0);
    if (line) expect(lines).toContain(line);
  });

  it("yields the same packets when fed one byte at a time", () => {
    const all = unhex("80" + SENDACK + DISCONNECT + "80" + SENDACK);
    const { s } = splitter();
    const found: string[] = [];
    for (const byte of all) found.push(...s.unpacket(Uint8Array.of(byte)).packets.map(hex));
    expect(found.join("")).toBe(hex(all));
    expect(found).toHaveLength(5);
  });

  it("keeps a truncated packet until the rest arrives", () => {
    const { s } = splitter();
    expect(s.unpacket(unhex(SENDACK).subarray(0, 10)).packets).toEqual([]);
    expect(s.pending).toBe(10);
    s.reset();
    expect(s.pending).toBe(0);
  });

  it("fails on a remaining length longer than four bytes, after the packets before it", () => {
    const { s } = splitter();
    const result = s.unpacket(unhex(DISCONNECT + "40 ffffffff01 00"));
    expect(result.packets.map(hex)).toEqual([DISCONNECT.replace(/\s+/g, "")]);
    expect(result.error).toMatch(/4 bytes/);
    expect(s.pending).toBe(0);
  });

  it("a four-byte length that is not yet complete waits", () => {
    const { s } = splitter();
    expect(s.unpacket(unhex("40 ffffff")).error).toBeUndefined();
    expect(s.pending).toBe(4);
  });

  it("takes the packets of queued messages in order, one at a time", () => {
    const { s } = splitter();
    s.push(unhex(SENDACK + DISCONNECT.slice(0, 4)));
    s.push(unhex(DISCONNECT.slice(4) + "80"));
    s.push(unhex(SENDACK));
    const found: string[] = [];
    for (let next = s.take(); next; next = s.take()) {
      if (!("packet" in next)) throw new Error("not a packet");
      found.push(hex(next.packet));
    }
    expect(found).toEqual([SENDACK, DISCONNECT, "80", SENDACK]);
    expect(s.pending).toBe(0);
  });

  it.each([
    ["a whole packet", [SENDACK], [SENDACK]],
    ["a packet and part of the next", [DISCONNECT + SENDACK.slice(0, 8)], [DISCONNECT]],
    ["a length field cut short", [DISCONNECT + "40"], [DISCONNECT]],
  ])(
    "at the end of a stream the next socket's packets start afresh: %s",
    (_name, before, taken) => {
      const { s, lines } = splitter();
      for (const message of before) s.push(unhex(message));
      s.endStream();
      s.push(unhex(SENDACK));
      const found: string[] = [];
      for (let next = s.take(); next; next = s.take()) {
        if ("error" in next) throw new Error(next.error);
        found.push("packet" in next ? hex(next.packet) : "end");
      }
      expect(found).toEqual([...taken, "end", SENDACK]);
      expect(s.pending).toBe(0);
      expect(lines.includes("连接已断开，丢弃不完整的包")).toBe(taken.join("") !== before.join(""));
    },
  );
});
