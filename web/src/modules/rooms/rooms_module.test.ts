// The rooms module's development switch.

import { describe, expect, it } from "vitest";
import { roomsTabShown, SHOW_ROOMS_TAB } from "./rooms_module";

describe("roomsTabShown", () => {
  it("is off by its static switch", () => expect(SHOW_ROOMS_TAB).toBe(false));

  it.each([
    [{ MODE: "production" }, "?rooms=1", false],
    [{ MODE: "production", VITE_SHOW_ROOMS_TAB: "1" }, "", false],
    [{ MODE: "development", DEV: true }, "", false],
    [{ MODE: "development", DEV: true }, "?rooms=1", true],
    [{ MODE: "test" }, "", false],
    [{ MODE: "test", VITE_SHOW_ROOMS_TAB: "1" }, "", true],
  ])("%j %s", (env, search, shown) => expect(roomsTabShown(env, search)).toBe(shown));
});
