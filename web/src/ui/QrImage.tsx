// A QR code of a text, drawn as vector squares: nothing to encode or decode before it shows.

import { useLayoutEffect, useMemo } from "react";
import { qrPath } from "./qr_path";

export function QrImage({
  text,
  color,
  size,
  onShown,
}: {
  text: string;
  color: string;
  size: number;
  onShown?: () => void;
}) {
  const { d, side } = useMemo(() => qrPath(text), [text]);
  useLayoutEffect(() => onShown?.(), [text, onShown]);
  return (
    <svg
      width={size}
      height={size}
      viewBox={`0 0 ${side} ${side}`}
      shapeRendering="crispEdges"
      role="img"
      aria-label="登录二维码"
      data-qrcode={text}
    >
      <rect width={side} height={side} fill="#ffffff" />
      <path d={d} fill={color} />
    </svg>
  );
}
