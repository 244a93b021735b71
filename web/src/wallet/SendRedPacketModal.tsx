// The send dialog: the wallet to pay from, for a group the type and the count, the amount, a
// blessing and the payment password. The envelope is paid first; its message follows.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import type { Channel } from "../im/model/channel";
import type { MessageRedPacket } from "../im/model/contents/basic";
import { Spinner } from "../ui/Spinner";
import { money } from "./money";
import { walletOf } from "./panels";
import { DEFAULT_BLESSING } from "./red_envelope_detail";
import { sendRedEnvelope, type PaidEnvelope } from "./red_envelope_flow";
import {
  amountHintOf,
  amountLabel,
  BLESSING_MAX,
  emptySendForm,
  GROUP_CHANNEL,
  sendEnabled,
  totalText,
  walletOptionText,
  type EnvelopeType,
  type SendForm,
} from "./red_envelope_send";
import type { Wallet } from "./wallet_api";
import { failureText } from "./wallet_fetch";
import { Field, Select, SubmitButton, TextInput, PaymentPasswordField } from "./wallet_kit";
import { useWalletServices } from "./wallet_services";

const TYPES: [EnvelopeType, string][] = [
  ["Normal", "普通红包"],
  ["Random", "拼手气红包"],
];

export function SendRedPacketModal({
  open,
  onClose,
  channel,
  post,
}: {
  open: boolean;
  onClose(): void;
  channel: Channel;
  /** Sends the red-envelope message into the conversation. */
  post(content: MessageRedPacket): Promise<unknown>;
}) {
  const { api } = useWalletServices();
  const group = channel.channelType === GROUP_CHANNEL;
  const [wallets, setWallets] = useState<Wallet[] | undefined>(undefined);
  const [form, setForm] = useState<SendForm>(emptySendForm());
  const [error, setError] = useState<string | undefined>(undefined);
  const [sending, setSending] = useState(false);
  // paid for by an earlier press whose message did not go out: the next press sends it again
  const [paid, setPaid] = useState<PaidEnvelope | undefined>(undefined);
  const set = (change: Partial<SendForm>) => setForm((f) => ({ ...f, ...change }));

  useEffect(() => {
    // the dialog is mounted for each opening: the error and the fields start empty
    if (!open) return;
    let live = true;
    api.getWallets().then(
      (list) => {
        if (!live) return;
        const all = Array.isArray(list) ? list : [];
        setWallets(all);
        setForm((f) => ({ ...f, currencyId: all[0]?.currency.id ?? "" }));
      },
      (e: unknown) => {
        if (!live) return;
        setWallets([]);
        setError(failureText(e, "加载失败"));
      },
    );
    return () => {
      live = false;
    };
  }, [open, api]);

  const close = () => {
    setForm((f) => emptySendForm(f.currencyId));
    setPaid(undefined);
    onClose();
  };

  const submit = async () => {
    setSending(true);
    const target = { channelId: channel.channelID, channelType: channel.channelType };
    const outcome = await sendRedEnvelope(
      form,
      target,
      { sendRedEnvelope: (body) => api.sendRedEnvelope(body), post },
      paid,
    );
    setSending(false);
    if (outcome.kind === "sent") close();
    else if (outcome.kind === "unposted") {
      setPaid(outcome.paid);
      setError(outcome.error);
    } else if (outcome.kind === "failed") setError(outcome.error);
  };

  // the paid envelope's form stays as it was paid
  const locked = paid !== undefined;
  const wallet = wallets && walletOf(wallets, form.currencyId);
  const total = totalText(form, group);
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && close()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="redpacket-send"
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[420px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-2xl outline-none"
        >
          <div className="flex h-14 shrink-0 items-center justify-between bg-[#e5483a] px-5 text-white">
            <div>
              <Dialog.Title className="text-[16px] font-semibold">发红包</Dialog.Title>
              <div className="text-[12px] opacity-85">{group ? "群红包" : "个人红包"}</div>
            </div>
            <Dialog.Close
              aria-label="关闭"
              className="inline-flex h-7 w-7 items-center justify-center rounded-full outline-none hover:bg-white/15 focus-visible:ring-2 focus-visible:ring-white"
            >
              <X size={16} />
            </Dialog.Close>
          </div>
          {!wallets ? (
            <div className="flex h-60 items-center justify-center">
              <Spinner />
            </div>
          ) : (
            <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-5">
              <Field
                label="币种"
                extra={
                  wallet && (
                    <>
                      可用余额 {wallet.currency.symbol}
                      {money(wallet.balance)}
                    </>
                  )
                }
              >
                <Select
                  data-testid="redpacket-currency"
                  disabled={locked}
                  value={form.currencyId}
                  onChange={(e) => set({ currencyId: e.target.value })}
                >
                  {wallets.map((w) => (
                    <option key={w.id} value={w.currency.id}>
                      {walletOptionText(w)}
                    </option>
                  ))}
                </Select>
              </Field>
              {group && (
                <>
                  <Field label="红包类型">
                    <div role="radiogroup" className="grid grid-cols-2 gap-2">
                      {TYPES.map(([type, label]) => (
                        <button
                          key={type}
                          type="button"
                          role="radio"
                          aria-checked={form.type === type}
                          data-testid={`redpacket-type-${type}`}
                          disabled={locked}
                          onClick={() => set({ type })}
                          className={`h-9 rounded-md border text-[14px] outline-none transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] ${
                            form.type === type
                              ? "border-[#e5483a] text-[#e5483a]"
                              : "border-[var(--vn-border)]"
                          }`}
                        >
                          {label}
                        </button>
                      ))}
                    </div>
                  </Field>
                  <Field label="红包个数">
                    <TextInput
                      type="number"
                      data-testid="redpacket-count"
                      disabled={locked}
                      min={1}
                      step={1}
                      value={form.count}
                      onChange={(e) => set({ count: e.target.value })}
                    />
                  </Field>
                </>
              )}
              <Field label={amountLabel(form, group)} problem={amountHintOf(form, group)}>
                <TextInput
                  type="number"
                  inputMode="decimal"
                  data-testid="redpacket-amount"
                  disabled={locked}
                  min={0.01}
                  step={0.01}
                  placeholder="0.00"
                  value={form.amount}
                  onChange={(e) => set({ amount: e.target.value })}
                />
              </Field>
              <Field label="祝福语" hint="可选">
                <TextInput
                  data-testid="redpacket-blessing"
                  disabled={locked}
                  maxLength={BLESSING_MAX}
                  placeholder={DEFAULT_BLESSING}
                  value={form.blessing}
                  onChange={(e) => set({ blessing: e.target.value })}
                />
              </Field>
              <PaymentPasswordField
                testId="redpacket-password"
                disabled={locked}
                value={form.password}
                onChange={(password) => set({ password })}
              />
              {error && (
                <div
                  data-testid="redpacket-send-error"
                  className="rounded-md border border-[var(--vn-danger)]/40 bg-[var(--vn-danger)]/10 px-3 py-2 text-[13px] text-[var(--vn-danger)]"
                >
                  {error}
                </div>
              )}
              {form.amount !== "" && total !== undefined && (
                <div
                  data-testid="redpacket-total"
                  className="text-center text-[32px] font-semibold tabular-nums"
                >
                  {wallet?.currency.symbol}
                  {total}
                </div>
              )}
              <SubmitButton
                testId="redpacket-submit"
                red
                disabled={locked ? sending : !sendEnabled(form, sending)}
                sending={sending}
                onClick={() => void submit()}
              >
                塞钱进红包
              </SubmitButton>
            </div>
          )}
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
