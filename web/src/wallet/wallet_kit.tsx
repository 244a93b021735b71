// The wallet's small form pieces: a labelled field, text inputs (a channel's amount among them),
// the channel picker, the big action button, the loading and empty states and the alert dialog
// the panels report through.

import { AlertDialog } from "@base-ui/react/alert-dialog";
import { ChevronDown } from "lucide-react";
import type { InputHTMLAttributes, ReactNode, SelectHTMLAttributes } from "react";
import { Spinner } from "../ui/Spinner";
import { amountPlaceholder, channelBounds } from "./panels";
import type { PaymentChannel } from "./wallet_api";

export function Field({
  label,
  hint,
  children,
  extra,
  problem,
}: {
  label: string;
  hint?: string;
  children: ReactNode;
  extra?: ReactNode;
  /** What is wrong with the value, in red under the field (in place of `extra`). */
  problem?: string;
}) {
  return (
    <label className="flex flex-col gap-1.5 text-[13px] text-[var(--vn-text)]">
      <span className="font-medium">
        {label}
        {hint && <span className="ml-1 font-normal text-[var(--vn-text-secondary)]">({hint})</span>}
      </span>
      {children}
      {problem ? (
        <span data-testid="field-problem" className="text-[12px] text-[var(--vn-danger)]">
          {problem}
        </span>
      ) : (
        extra && <span className="text-[12px] text-[var(--vn-text-secondary)]">{extra}</span>
      )}
    </label>
  );
}

export function TextInput(props: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      {...props}
      className="h-9 rounded-md border border-[var(--vn-border)] bg-[var(--vn-bg)] px-3 text-[14px] text-[var(--vn-text)] outline-none placeholder:text-[var(--vn-text-secondary)] focus:border-[var(--vn-theme)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]/30 disabled:opacity-60"
    />
  );
}

/** The payment password, typed for one operation: never filled in by the browser. */
export function PaymentPasswordField({
  testId,
  value,
  onChange,
  disabled,
}: {
  testId: string;
  value: string;
  onChange(value: string): void;
  disabled?: boolean;
}) {
  return (
    <Field label="支付密码">
      <TextInput
        type="password"
        disabled={disabled}
        autoComplete="off"
        data-testid={testId}
        placeholder="输入支付密码"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
    </Field>
  );
}

/** A select drawn by the page in both themes (the toolkit's own ignores the palette). */
export function Select(props: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <span className="relative flex">
      <select
        {...props}
        className="h-9 w-full appearance-none rounded-md border border-[var(--vn-border)] bg-[var(--vn-bg)] pr-8 pl-3 text-[14px] text-[var(--vn-text)] outline-none focus:border-[var(--vn-theme)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]/30"
      />
      <ChevronDown
        size={16}
        className="pointer-events-none absolute top-1/2 right-2.5 -translate-y-1/2 text-[var(--vn-text-secondary)]"
      />
    </span>
  );
}

export function ChannelPicker({
  channels,
  selected,
  onSelect,
}: {
  channels: PaymentChannel[];
  selected: string;
  onSelect(id: string): void;
}) {
  return (
    <div className="grid grid-cols-2 gap-2">
      {channels.map((c) => {
        const on = c.id === selected;
        return (
          <button
            key={c.id}
            type="button"
            aria-pressed={on}
            data-testid="wallet-channel"
            onClick={() => onSelect(c.id)}
            className={`flex flex-col items-start gap-0.5 rounded-lg border px-3 py-2 text-left outline-none transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] ${
              on ? "border-[var(--vn-theme)] bg-[var(--vn-hover)]" : "border-[var(--vn-border)]"
            }`}
          >
            <span className="text-[14px] text-[var(--vn-text)]">
              {c.currency.symbol} {c.tradeProvider.name}
            </span>
            <span className="text-[12px] text-[var(--vn-text-secondary)]">{channelBounds(c)}</span>
          </button>
        );
      })}
    </div>
  );
}

export function SubmitButton({
  children,
  disabled,
  sending,
  onClick,
  testId,
  red,
}: {
  children: ReactNode;
  disabled: boolean;
  sending: boolean;
  onClick(): void;
  testId?: string;
  /** The red envelopes' own colour. */
  red?: boolean;
}) {
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      className={`inline-flex h-10 w-full items-center justify-center gap-2 rounded-lg ${red ? "bg-[#e5483a]" : "bg-[var(--vn-theme)]"} text-[14px] font-medium text-white outline-none transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-2 disabled:opacity-50 disabled:hover:brightness-100`}
    >
      {sending && <Spinner size={14} />}
      {children}
    </button>
  );
}

/** An amount to pay through `channel`, within the channel's bounds, to the cent. */
export function ChannelAmountInput({
  channel,
  testId,
  value,
  onChange,
}: {
  channel: PaymentChannel;
  testId: string;
  value: string;
  onChange(value: string): void;
}) {
  return (
    <TextInput
      type="number"
      inputMode="decimal"
      data-testid={testId}
      placeholder={amountPlaceholder(channel)}
      min={channel.minTradeAmount}
      max={channel.maxTradeAmount}
      step={0.01}
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

/** The spinner in the middle of a tab while its data loads. */
/** The look of a screen's one plain action ("重试", "我知道了"). */
export const plainButton =
  "h-9 rounded-lg bg-[var(--vn-theme)] px-6 text-[14px] text-white outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-2";

export function Loading() {
  return (
    <Centered>
      <Spinner />
    </Centered>
  );
}

export function Centered({ children }: { children: ReactNode }) {
  return (
    <div className="flex min-h-[240px] flex-1 flex-col items-center justify-center gap-2 text-[13px] text-[var(--vn-text-secondary)]">
      {children}
    </div>
  );
}

export function Empty({ text }: { text: string }) {
  return (
    <Centered>
      <span className="text-[28px] leading-none text-[var(--vn-border)]">--</span>
      <span>{text}</span>
    </Centered>
  );
}

/** The page's alert: one text and "确定". */
export function WalletAlert({ text, onClose }: { text: string | undefined; onClose(): void }) {
  return (
    <AlertDialog.Root open={text !== undefined} onOpenChange={(open) => !open && onClose()}>
      <AlertDialog.Portal>
        <AlertDialog.Backdrop className="fixed inset-0 z-[70] bg-[var(--vn-scrim)]" />
        <AlertDialog.Popup
          data-testid="wallet-alert"
          className="fixed top-1/2 left-1/2 z-[71] w-[340px] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-[var(--vn-bg)] p-5 text-[var(--vn-text)] shadow-2xl outline-none"
        >
          <AlertDialog.Description
            data-testid="wallet-alert-text"
            className="text-[14px] leading-6 break-words"
          >
            {text}
          </AlertDialog.Description>
          <div className="mt-5 flex justify-end">
            <AlertDialog.Close className="h-8 rounded-md bg-[var(--vn-theme)] px-5 text-[13px] text-white outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-2">
              确定
            </AlertDialog.Close>
          </div>
        </AlertDialog.Popup>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
