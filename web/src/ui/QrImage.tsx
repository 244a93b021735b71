// A QR code of a text, drawn as vector squares: nothing to decode before it shows. The encoder
// is loaded at the first code drawn (see qr_encoder); until then the code's place stays empty.

import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import { consoleLogger } from "../lib/log";
import { loadQrEncoder, loadedQrEncoder, type QrEncoder } from "./qr_encoder";

const log = consoleLogger("【QR】");

function useQrEncoder(): QrEncoder | undefined {
  const [encoder, setEncoder] = useState(loadedQrEncoder);
  useEffect(() => {
    if (encoder) return;
    let live = true;
    loadQrEncoder().then(
      (loaded) => {
        if (live) setEncoder(() => loaded);
      },
      (error: unknown) => log.error("二维码模块加载失败", error),
    );
    return () => {
      live = false;
    };
  }, [encoder]);
  return encoder;
}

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
  const encoder = useQrEncoder();
  const code = useMemo(() => (encoder ? encoder(text) : undefined), [encoder, text]);
  useLayoutEffect(() => {
    if (code) onShown?.();
  }, [code, onShown]);
  if (!code) return <div style={{ width: size, height: size }} aria-busy="true" />;
  return (
    <svg
      width={size}
      height={size}
      viewBox={`0 0 ${code.side} ${code.side}`}
      shapeRendering="crispEdges"
      role="img"
      aria-label="登录二维码"
      data-qrcode={text}
    >
      <rect width={code.side} height={code.side} fill="#ffffff" />
      <path d={code.d} fill={color} />
    </svg>
  );
}
