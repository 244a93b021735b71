// The header of a page of a view stack: back, the title on one line, "完成" or an action.

import { ChevronLeft } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { IconButton } from "../Button";
import type { FinishButtonControl } from "./route_page_model";

export interface VnViewQueueHeaderProps {
  title: string;
  onBack?: () => void;
  hideBack?: boolean;
  showFinishButton?: boolean;
  finishButtonTitle?: string;
  onFinished?: () => void;
  action?: ReactNode;
  onFinishButtonContext?: (header: FinishButtonControl) => void;
}

export function FinishButton({
  title = "完成",
  disabled,
  loading,
  onClick,
}: {
  title?: string;
  disabled: boolean;
  loading: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      disabled={disabled || loading}
      aria-busy={loading}
      onClick={onClick}
      className="inline-flex h-7 min-w-14 items-center justify-center gap-1 rounded-md bg-[var(--vn-theme)] px-3 text-sm text-white outline-none transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1 disabled:cursor-not-allowed disabled:opacity-45"
    >
      {loading && (
        <span className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-white/40 border-t-white" />
      )}
      {title}
    </button>
  );
}

/** The header bar itself: left, centred title, right. */
export function HeaderBar({
  left,
  title,
  right,
  height = 52,
}: {
  left?: ReactNode;
  title: string;
  right?: ReactNode;
  height?: number;
}) {
  return (
    <div
      className="grid shrink-0 grid-cols-[72px_1fr_72px] items-center border-b border-[var(--vn-border)] px-2"
      style={{ height }}
    >
      <div className="flex items-center">{left}</div>
      <h2
        className="truncate text-center text-[15px] font-medium text-[var(--vn-text)]"
        title={title}
      >
        {title}
      </h2>
      <div className="flex items-center justify-end">{right}</div>
    </div>
  );
}

export function BackButton({ onClick }: { onClick: () => void }) {
  return (
    <IconButton title="返回" onClick={onClick}>
      <ChevronLeft size={20} />
    </IconButton>
  );
}

export function VnViewQueueHeader(props: VnViewQueueHeaderProps) {
  const [disabled, setDisabled] = useState(false);
  const [loading, setLoading] = useState(false);
  const control = useMemo<FinishButtonControl>(
    () => ({ disable: setDisabled, loading: setLoading }),
    [],
  );
  const { onFinishButtonContext } = props;
  useEffect(() => {
    onFinishButtonContext?.(control);
  }, [control, onFinishButtonContext]);
  return (
    <HeaderBar
      height={48}
      title={props.title}
      left={!props.hideBack && props.onBack ? <BackButton onClick={props.onBack} /> : undefined}
      right={
        props.showFinishButton ? (
          <FinishButton
            title={props.finishButtonTitle}
            disabled={disabled}
            loading={loading}
            onClick={() => props.onFinished?.()}
          />
        ) : (
          props.action
        )
      }
    />
  );
}
