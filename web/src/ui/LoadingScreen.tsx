// A full-window layer with the spinning ring and a message followed by cycling dots.

import { LoadingDots } from "./LoadingDots";
import { Spinner } from "./Spinner";

export function LoadingScreen({ message = "正在加载" }: { message?: string }) {
  return (
    <div className="fixed inset-0 flex flex-col items-center justify-center gap-4 bg-[var(--vn-bg)] text-sm text-[var(--vn-text-secondary)]">
      <Spinner size={36} />
      <div>
        {message}
        <LoadingDots />
      </div>
    </div>
  );
}
