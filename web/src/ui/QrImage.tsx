// A QR code of a text, drawn as an image of the given size.

import QRCode from "qrcode";
import { useEffect, useState } from "react";

export function QrImage({ text, color, size }: { text: string; color: string; size: number }) {
  const [src, setSrc] = useState<{ text: string; color: string; url: string }>();
  useEffect(() => {
    let live = true;
    QRCode.toDataURL(text, {
      margin: 1,
      width: size * 2,
      errorCorrectionLevel: "M",
      color: { dark: color, light: "#ffffff" },
    }).then(
      (url) => live && setSrc({ text, color, url }),
      (error: unknown) => console.error("【Login】二维码生成失败", error),
    );
    return () => {
      live = false;
    };
  }, [text, color, size]);
  const url = src && src.text === text && src.color === color ? src.url : undefined;
  return url ? (
    <img src={url} width={size} height={size} alt="登录二维码" data-qrcode={text} />
  ) : (
    <div style={{ width: size, height: size }} />
  );
}
