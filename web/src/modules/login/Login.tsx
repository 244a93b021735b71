// The sign-in screen of the login window: the QR code to scan with the mobile application, the
// scanning user once the code is scanned, and the state of the sign-in below it.

import { RefreshCw, X } from "lucide-react";
import { useCallback, type MouseEvent } from "react";
import { RUZoz } from "../../core/ruzoz";
import { useProviderListener } from "../../data/use_provider_listener";
import { currentWindow, hasNativeBridge } from "../../native";
import { Button, IconButton } from "../../ui/Button";
import { QrImage } from "../../ui/QrImage";
import { Spinner } from "../../ui/Spinner";
import { LoginStatus, type LoginVM } from "./login_vm";

function startDrag(event: MouseEvent) {
  if (event.button !== 0 || (event.target as HTMLElement).closest("button")) return;
  currentWindow.startDragging().catch(() => {});
}

/** A performance mark for each code shown (read by the start-up benchmark). */
function markCodeShown() {
  performance.mark("login-qrcode-shown");
}

export function Login({ create, onCodeShown }: { create: () => LoginVM; onCodeShown?(): void }) {
  // the code is asked for before the screen is first painted
  const vm = useProviderListener(create, { mountBeforePaint: true });
  const codeShown = useCallback(() => {
    markCodeShown();
    onCodeShown?.();
  }, [onCodeShown]);
  const scannedUid = vm.loginStatus === LoginStatus.scanned && vm.uid ? vm.uid : "";
  const appName = RUZoz.config.appName || "手机版";
  return (
    <div
      // with an error the screen moves up, so that three lines of it fit below the code
      className={`relative flex h-screen w-screen flex-col items-center bg-[var(--vn-bg)] px-6 ${vm.loginError ? "pt-5" : "pt-10"} text-[var(--vn-text)] select-none`}
      onMouseDown={startDrag}
      data-login-status={vm.loginStatus}
    >
      {hasNativeBridge() && (
        <IconButton
          title="关闭"
          className="absolute top-3 right-3"
          onClick={() => void currentWindow.close().catch(() => {})}
        >
          <X size={16} />
        </IconButton>
      )}
      <div className="flex h-[120px] flex-col items-center justify-center">
        {scannedUid ? (
          <>
            <img
              src={RUZoz.shared.avatarUser(scannedUid)}
              width={56}
              height={56}
              alt=""
              className="h-14 w-14 rounded-full bg-[var(--vn-bg-secondary)] object-cover"
            />
            <div className="mt-2 max-w-[240px] truncate text-sm" data-testid="login-uid">
              {scannedUid}
            </div>
          </>
        ) : (
          <img
            src="/logo.png"
            width={120}
            height={120}
            alt="Varnik"
            className="h-[120px] w-[120px]"
          />
        )}
      </div>
      <div
        className="relative mt-4 flex h-40 w-40 items-center justify-center"
        data-testid="login-qrcode"
      >
        {vm.qrcodeLoading ? (
          <Spinner />
        ) : vm.qrcode ? (
          <QrImage
            text={vm.qrcode}
            color={RUZoz.config.codeColor || "#000000"}
            size={160}
            onShown={codeShown}
          />
        ) : null}
        {!vm.autoRefresh && (
          <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-[var(--vn-overlay)]">
            <span className="text-sm font-medium">二维码已失效</span>
            <Button onClick={() => vm.restart()}>
              <RefreshCw size={14} />
              刷新
            </Button>
          </div>
        )}
      </div>
      <p className="mt-5 text-sm text-[var(--vn-text-secondary)]">使用{appName}扫描二维码登录</p>
      {vm.loginStatus === LoginStatus.scanned && !vm.loginError && (
        <p className="mt-2 text-sm text-[var(--vn-success)]">已扫描，请在手机上确认登录</p>
      )}
      {vm.loginError && (
        // A long reason (a store's path, say) takes the rest of the window, scrolling when it
        // needs more, and can be copied.
        <p
          className="mt-2 mb-2 min-h-0 max-w-full flex-1 overflow-y-auto text-center text-xs leading-4 break-words text-[var(--vn-danger)] select-text"
          role="alert"
        >
          {vm.loginError}
        </p>
      )}
    </div>
  );
}
