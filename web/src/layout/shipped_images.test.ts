// The pictures the screens name by address are shipped in public/, as PNGs of the size drawn.

import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { REMINDER_ICONS } from "../chat/list/row_plan";
import type { JSONObject } from "../im/model/json_fields";
import { applyIdentityIcon } from "../services/convert/convert";

const publicDir = path.resolve(__dirname, "../../public");

/** Width and height of a PNG file, or undefined when it is not one. */
function pngSize(address: string): [number, number] | undefined {
  const bytes = readFileSync(path.join(publicDir, address));
  if (bytes.toString("latin1", 1, 4) !== "PNG") return undefined;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function identityIcon(category: string): { address: string; shown: [number, number] } {
  const org: JSONObject = {};
  applyIdentityIcon(org, category);
  const size = org.identitySize as { width: string; height: string };
  return {
    address: String(org.identityIcon),
    shown: [parseInt(size.width, 10), parseInt(size.height, 10)],
  };
}

describe("shipped pictures", () => {
  it.each(["system", "customerService", "visitor"])(
    "the %s account's identity icon, drawn at twice the size it is shown",
    (category) => {
      const { address, shown } = identityIcon(category);
      expect(pngSize(address)).toEqual([shown[0] * 2, shown[1] * 2]);
    },
  );

  it.each(Object.entries(REMINDER_ICONS))(
    "the reminder button of type %s, 72 x 72",
    (_t, address) => {
      expect(pngSize(address)).toEqual([72, 72]);
    },
  );
});
