// A group's QR card: avatar and title, then the code with its expiry, or the invitation notice.

import { useEffect, useState } from "react";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { Channel } from "../../im/model/channel";
import { QrImage } from "../../ui/QrImage";
import { Spinner } from "../../ui/Spinner";
import { errorMessage, showToast } from "../../ui/toast";

export interface QrCodeSource {
  qrcode(channel: Channel): Promise<{ qrcode: string; expire: unknown }>;
}

export function ChannelQRCode({
  channel,
  info,
  source,
  avatar,
  codeColor,
}: {
  channel: Channel;
  info: ChannelInfo | undefined;
  source: QrCodeSource;
  /** The group's avatar address. */
  avatar: string;
  /** The code's colour ("#000000" when empty). */
  codeColor: string;
}) {
  const [code, setCode] = useState<{ qrcode: string; expire: unknown } | undefined>();
  const inviteOnly = Number(info?.orgData.invite ?? 0) === 1;
  useEffect(() => {
    if (inviteOnly) return;
    let live = true;
    source
      .qrcode(channel)
      .then((answer) => live && setCode(answer))
      .catch((error: unknown) => showToast("error", errorMessage(error, "获取二维码失败")));
    return () => {
      live = false;
    };
  }, [channel, source, inviteOnly]);
  return (
    <div className="flex flex-col items-center gap-4 px-4 py-8">
      <img
        src={avatar}
        alt=""
        className="h-14 w-14 rounded-lg bg-[var(--vn-bg-tertiary)] object-cover"
      />
      <div className="text-base font-medium text-[var(--vn-text)]">{info?.title}</div>
      {inviteOnly ? (
        <div className="text-center text-sm text-[var(--vn-text-secondary)]">
          <div>该群已开启进群验证</div>
          <div>只可通过邀请进群</div>
        </div>
      ) : code?.qrcode ? (
        <>
          <QrImage text={code.qrcode} color={codeColor || "#000000"} size={150} />
          <div className="text-center text-xs text-[var(--vn-text-secondary)]">
            该二维码7天内({String(code.expire ?? "")})前有效，重新进入将更新
          </div>
        </>
      ) : (
        <Spinner size={28} />
      )}
    </div>
  );
}
