// The countdown ring: green "投注" while betting, yellow "封盘" otherwise; it pulses from 10 s.

import { countdownText } from "../game/round_stakes";

export function CircularCountdown({
  remaining,
  total = 300,
  phase = "betting",
  size = 56,
}: {
  remaining: number;
  total?: number;
  phase?: string;
  size?: number;
}) {
  const stroke = 3.5;
  const r = (size - stroke) / 2;
  const length = 2 * Math.PI * r;
  const part = Math.min(1, Math.max(0, total > 0 ? remaining / total : 0));
  const betting = phase === "betting";
  const color = betting ? "#22c55e" : "#eab308";
  return (
    <div
      data-testid="countdown"
      data-phase={phase}
      className={`relative ${remaining <= 10 ? "animate-pulse" : ""}`}
      style={{ width: size, height: size }}
    >
      <svg width={size} height={size} className="-rotate-90">
        <circle
          cx={size / 2}
          cy={size / 2}
          r={r}
          fill="rgba(0,0,0,0.45)"
          stroke="rgba(255,255,255,0.2)"
          strokeWidth={stroke}
        />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={r}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeDasharray={length}
          strokeDashoffset={length * (1 - part)}
          strokeLinecap="round"
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center leading-none text-white">
        <span className="text-[14px] font-semibold">{countdownText(remaining)}</span>
        <span className="mt-0.5 text-[10px]" style={{ color }}>
          {betting ? "投注" : "封盘"}
        </span>
      </div>
    </div>
  );
}
