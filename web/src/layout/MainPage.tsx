// The signed-in main window. For now it shows who is signed in and the state of the IM link;
// the tab column, the conversation list and the chat column take this place as they are built.

import { LogOut } from "lucide-react";
import { useSyncExternalStore } from "react";
import { ConnectStatus } from "../core/im_link";
import { RUZoz } from "../core/ruzoz";
import { Button } from "../ui/Button";

const STATUS_TEXT: Record<ConnectStatus, string> = {
  [ConnectStatus.Disconnect]: "未连接",
  [ConnectStatus.Connected]: "已连接",
  [ConnectStatus.Connecting]: "连接中",
  [ConnectStatus.ConnectFail]: "连接失败",
  [ConnectStatus.ConnectKick]: "已在其他设备登录",
};

function useConnectStatus(): ConnectStatus {
  return useSyncExternalStore(
    (changed) => RUZoz.im.onStatus(changed),
    () => RUZoz.im.status(),
  );
}

export function MainPage() {
  const info = RUZoz.loginInfo;
  const status = useConnectStatus();
  const name = info.name || info.uid || "";
  return (
    <div
      className="flex h-screen w-screen bg-[var(--vn-bg)] text-[var(--vn-text)]"
      data-testid="main-page"
    >
      <aside className="flex w-[60px] flex-col items-center bg-[var(--vn-bg-secondary)] py-4">
        <img
          src={RUZoz.shared.avatarUser(info.uid ?? "")}
          alt=""
          width={36}
          height={36}
          className="h-9 w-9 rounded-full bg-[var(--vn-border)] object-cover"
        />
      </aside>
      <main className="flex flex-1 flex-col items-center justify-center gap-2">
        <h1 className="text-lg font-medium" data-testid="main-user-name">
          {name}
        </h1>
        <div className="text-sm text-[var(--vn-text-secondary)]" data-testid="main-user-uid">
          {info.uid}
        </div>
        <div
          className="flex items-center gap-2 text-sm text-[var(--vn-text-secondary)]"
          data-testid="im-status"
          data-status={status}
        >
          <span
            className={`h-2 w-2 rounded-full ${status === ConnectStatus.Connected ? "bg-[var(--vn-success)]" : "bg-[var(--vn-border)]"}`}
          />
          {STATUS_TEXT[status]}
        </div>
        <Button
          variant="plain"
          className="mt-4"
          onClick={() => void RUZoz.shared.logout()}
          data-testid="logout"
        >
          <LogOut size={14} />
          退出登录
        </Button>
      </main>
    </div>
  );
}
