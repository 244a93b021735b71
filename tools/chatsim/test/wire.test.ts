import { describe, expect, it } from "vitest";
import { remainingLengthBytes } from "../src/wire/bytes.ts";

describe("remaining length", () => {
  it("127 is one byte", () => expect(remainingLengthBytes(127)).toEqual([0x7f]));
});
