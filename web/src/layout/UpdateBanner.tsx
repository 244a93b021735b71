// The update offer at the top right: "有新版本 " and the version, its notes, "更新" (download,
// install, relaunch) and "下次" (hidden until the next start). While installing the button is
// busy; a failure leaves the banner as it was.

import { useState } from "react";
import type { Update } from "../native/updater";
import { Button } from "../ui/Button";
import { Spinner } from "../ui/Spinner";

export function UpdateBanner({
  update,
  onUpdate,
  onLater,
}: {
  update: Update;
  onUpdate(): Promise<boolean>;
  onLater(): void;
}) {
  const [busy, setBusy] = useState(false);
  return (
    <div
      role="status"
      data-testid="update-banner"
      className="fixed top-10 right-4 z-50 w-[300px] rounded-xl border border-[var(--vn-border)] bg-[var(--vn-bg)] p-4 text-[var(--vn-text)] shadow-xl"
    >
      <div className="text-[14px] font-medium">有新版本 {update.version}</div>
      {update.body && (
        <div className="mt-1 max-h-32 overflow-y-auto text-[13px] whitespace-pre-wrap text-[var(--vn-text-secondary)]">
          {update.body}
        </div>
      )}
      <div className="mt-3 flex justify-end gap-2">
        <Button variant="plain" onClick={onLater} disabled={busy} data-testid="update-later">
          下次
        </Button>
        <Button
          data-testid="update-now"
          disabled={busy}
          onClick={() => {
            setBusy(true);
            void onUpdate().then((done) => {
              if (!done) setBusy(false);
            });
          }}
        >
          {busy && <Spinner size={12} label="正在更新" />}
          更新
        </Button>
      </div>
    </div>
  );
}
