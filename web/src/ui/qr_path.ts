// The dark modules of a QR code as one SVG path, inside a quiet zone of two modules.

import QRCode from "qrcode";

const QUIET = 2;

/** The SVG path of the code's dark modules and the side of the code in modules. */
export function qrPath(text: string): { d: string; side: number } {
  const { modules } = QRCode.create(text, { errorCorrectionLevel: "M" });
  const size = modules.size;
  let d = "";
  for (let row = 0; row < size; row++) {
    for (let col = 0; col < size; col++) {
      if (modules.get(row, col)) d += `M${col + QUIET} ${row + QUIET}h1v1h-1z`;
    }
  }
  return { d, side: size + 2 * QUIET };
}
