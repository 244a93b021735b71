// The bet keyboard above the input: the plays, the digits, 梭哈, the direct words and 清空.

import { ALL_IN, betKeys, isAmountModifier, parseBetInput } from "../game/bet_input";
import { primaryCommand, type Play } from "../game/plays";

export function BetKeyboard({
  plays,
  text,
  onChange,
  onSendWord,
}: {
  plays: readonly Play[];
  text: string;
  onChange(text: string): void;
  onSendWord(word: string): void;
}) {
  const parsed = parseBetInput(plays, text);
  const current = plays.find((p) => p.betting_number === parsePlayCode(plays, parsed.play));
  const modifier = isAmountModifier(parsed.amount);
  const allIn = parsed.amount.trim() === ALL_IN;
  const key = "rounded border border-[var(--vn-border)] px-2 py-1 text-[12px] disabled:opacity-40";
  return (
    <div
      data-testid="bet-keyboard"
      className="flex flex-col gap-2 border-t border-[var(--vn-border)] p-2 text-[var(--vn-text)]"
    >
      <div className="text-[11px] text-[var(--vn-text-secondary)]">游戏玩法</div>
      <div className="flex flex-wrap gap-1">
        {plays.map((p) => (
          <button
            key={p.betting_number}
            type="button"
            className={key}
            style={current === p ? { background: p.color, color: "#fff" } : { color: p.color }}
            onClick={() => onChange(betKeys.play(plays, text, primaryCommand(p)))}
          >
            {p.display_name}
          </button>
        ))}
      </div>
      <div className="text-[11px] text-[var(--vn-text-secondary)]">数字</div>
      <div className="flex flex-wrap gap-1">
        {["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"].map((d) => (
          <button
            key={d}
            type="button"
            className={key}
            disabled={modifier}
            onClick={() => onChange(betKeys.digit(plays, text, d))}
          >
            {d}
          </button>
        ))}
        <button
          type="button"
          title={`${ALL_IN}（再点一次取消）`}
          className={`${key} ${allIn ? "bg-[var(--vn-theme)] text-white" : ""}`}
          onClick={() => onChange(betKeys.allIn(plays, text))}
        >
          {ALL_IN}
        </button>
        {["查", "取消"].map((w) => (
          <button
            key={w}
            type="button"
            title={`${w}（直接发送）`}
            className={key}
            onClick={() => onSendWord(w)}
          >
            {w}
          </button>
        ))}
        <button type="button" className={key} onClick={() => onChange("")}>
          清空
        </button>
      </div>
      {modifier && (
        <div className="text-[11px] text-[var(--vn-text-secondary)]">
          已选修饰符，金额输入已禁用
        </div>
      )}
    </div>
  );
}

function parsePlayCode(plays: readonly Play[], name: string): string | undefined {
  if (!name) return undefined;
  return plays.find(
    (p) =>
      p.display_name === name ||
      primaryCommand(p) === name ||
      (p.command ?? "")
        .split(",")
        .map((s) => s.trim())
        .includes(name),
  )?.betting_number;
}
