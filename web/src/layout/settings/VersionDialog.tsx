// The version dialog ("检测到新版本信息"): the running and the target version, the update's
// description and how to clear a browser's cache.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import type { VersionInfo } from "../main_vm";

const STEPS = [
  "1. Windows系统中的某些浏览器: Ctrl + F5刷新。如Chrome谷 歌、Opera欧鹏、FireFox火狐浏览器等。",
  "2. MacOS系统的Safari浏览器: Command + Option + R刷新。",
  "3. MacOS系统中的某些浏览器: Command + Shift + R刷新。如Chrome谷歌、Opera欧鹏、 FireFox火狐浏览器等 。",
  "4. 打开浏览器的设置，只清除缓存的图片和文件，然后重新加载页面。",
  "5.若上述方法都不行，请直接清理浏览器的数据或缓存。",
];

export function VersionCheckView({ current, target }: { current: string; target: VersionInfo }) {
  return (
    <div className="flex flex-col gap-3 text-[13px] text-[var(--vn-text)]">
      <div>
        当前版本: {current}
        {"\u00a0\u00a0"}目标版本:{target.appVersion}
      </div>
      <div>
        <div className="font-medium">更新内容：</div>
        <pre className="mt-1 font-[inherit] whitespace-pre-wrap text-[var(--vn-text-secondary)]">
          {target.updateDesc}
        </pre>
      </div>
      <div>
        <div className="font-medium">更新方法：</div>
        <ol className="mt-1 flex flex-col gap-1 text-[var(--vn-text-secondary)]">
          {STEPS.map((step) => (
            <li key={step}>{step}</li>
          ))}
        </ol>
      </div>
    </div>
  );
}

export function VersionDialog({
  current,
  target,
  onClose,
}: {
  current: string;
  target: VersionInfo;
  onClose(): void;
}) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="version-dialog"
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[85vh] w-[520px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-xl bg-[var(--vn-bg)] p-6 shadow-2xl outline-none"
        >
          <div className="flex items-center justify-between">
            <Dialog.Title className="text-[16px] font-semibold text-[var(--vn-text)]">
              检测到新版本信息
            </Dialog.Title>
            <Dialog.Close
              aria-label="关闭"
              className="inline-flex h-7 w-7 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
            >
              <X size={16} />
            </Dialog.Close>
          </div>
          <VersionCheckView current={current} target={target} />
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
