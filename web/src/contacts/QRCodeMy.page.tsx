// The own QR card: avatar and name, the code in the configured colour, and the invitation line.

import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { showToast } from "../ui/toast";
import { errorText } from "../ui/error_text";
import { QrImage } from "../ui/QrImage";
import { Spinner } from "../ui/Spinner";
import { qrcodeText } from "./qrcode_text";
import { ScreenHeader } from "./ScreenHeader";

export function QRCodeMy({ disableHeader = false }: { disableHeader?: boolean }) {
  const [code, setCode] = useState("");
  useEffect(() => {
    let live = true;
    RUZoz.apiClient
      .get("user/qrcode")
      .then((answer) => live && setCode(qrcodeText(answer)))
      .catch((error: unknown) => showToast("error", errorText(error, "获取二维码失败")));
    return () => {
      live = false;
    };
  }, []);
  const info = RUZoz.loginInfo;
  return (
    <div className="flex h-full flex-col bg-[var(--vn-bg-secondary)]" data-testid="qrcode-my">
      {!disableHeader && <ScreenHeader title="我的二维码" onBack={() => RUZoz.routeLeft.pop()} />}
      <div className="flex flex-1 items-start justify-center overflow-y-auto py-8">
        <div className="flex w-[280px] flex-col items-center gap-4 rounded-xl bg-[var(--vn-bg)] px-6 py-6">
          <div className="flex w-full items-center gap-3">
            <VnAvatar
              channel={new Channel(info.uid ?? "", ChannelTypePerson)}
              style={{ width: 44, height: 44 }}
            />
            <span className="truncate text-[15px] font-medium text-[var(--vn-text)]">
              {info.name}
            </span>
          </div>
          <div className="flex h-[150px] w-[150px] items-center justify-center">
            {code ? (
              <QrImage text={code} color={RUZoz.config.codeColor || "#000000"} size={150} />
            ) : (
              <Spinner size={28} />
            )}
          </div>
          <div className="text-center text-[12px] text-[var(--vn-text-secondary)]">
            扫一扫上面的二维码图案，加我{RUZoz.config.appName}
          </div>
        </div>
      </div>
    </div>
  );
}
