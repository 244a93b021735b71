// The spinning ring used while something loads.

export function Spinner({ size = 32, label }: { size?: number; label?: string }) {
  return (
    <span
      role="status"
      aria-label={label ?? "加载中"}
      className="inline-block animate-spin rounded-full border-[3px] border-[var(--vn-border)] border-t-[var(--vn-theme)]"
      style={{ width: size, height: size }}
    />
  );
}
