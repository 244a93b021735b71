import { describe, expect, it } from "vitest";
import { qrPath } from "./qr_path";

describe("QR code path", () => {
  it("draws the modules inside a two-module quiet zone, finder pattern at the top left", () => {
    const { d, side } = qrPath("varnik-login://scan?uuid=0123456789abcdef0123456789abcdef");
    expect((side - 4 - 17) % 4).toBe(0);
    // the top-left finder pattern's top row: seven dark modules from (2, 2)
    for (let col = 2; col < 9; col++) expect(d).toContain(`M${col} 2h1v1h-1z`);
    expect(d).not.toContain("M9 2h1v1h-1z");
    expect(d).not.toContain("M1 ");
  });
});
