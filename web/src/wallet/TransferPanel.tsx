// The transfer tab: the wallet to pay from, the payee's id, amount and fee, a remark and the
// payment password (cleared after the transfer succeeds).

import { useEffect, useState } from "react";
import { amountHint, money } from "./money";
import { feeText, transferEnabled, transferRequest, walletOf, type TransferForm } from "./panels";
import { failureText } from "./wallet_fetch";
import type { Wallet } from "./wallet_api";
import { Field, Select, SubmitButton, TextInput, PaymentPasswordField } from "./wallet_kit";
import { useWalletAlert, useWalletServices } from "./wallet_services";

export function TransferPanel({ wallets }: { wallets: Wallet[] }) {
  const { api } = useWalletServices();
  const alert = useWalletAlert();
  const [picked, setCurrencyId] = useState("");
  const currencyId = picked || (wallets[0]?.currency.id ?? "");
  const [toUserId, setToUserId] = useState("");
  const [amount, setAmount] = useState("");
  const [remark, setRemark] = useState("");
  const [password, setPassword] = useState("");
  const [sending, setSending] = useState(false);
  const [feeRate, setFeeRate] = useState(0);

  useEffect(() => {
    let live = true;
    api.getTransferFeeRate().then(
      (rate) => live && setFeeRate(typeof rate === "number" ? rate : 0),
      () => live && setFeeRate(0),
    );
    return () => {
      live = false;
    };
  }, [api]);

  const wallet = walletOf(wallets, currencyId);
  const form: TransferForm = { currencyId, toUserId, amount, remark, password };

  const submit = async () => {
    const body = transferRequest(form);
    if (!body) return;
    setSending(true);
    try {
      await api.transfer(body);
      setAmount("");
      setToUserId("");
      setRemark("");
      setPassword("");
      alert("转账成功");
    } catch (error) {
      alert(failureText(error, "转账失败"));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <Field label="币种">
        <Select
          data-testid="transfer-currency"
          value={currencyId}
          onChange={(e) => setCurrencyId(e.target.value)}
        >
          {wallets.map((w) => (
            <option key={w.id} value={w.currency.id}>
              {w.currency.name} ({w.currency.shortName})
            </option>
          ))}
        </Select>
      </Field>
      <div className="text-[13px] text-[var(--vn-text-secondary)]">
        可用余额{" "}
        <span className="text-[var(--vn-text)]">
          {wallet?.currency.symbol}
          {money(wallet?.balance ?? 0)}
        </span>
      </div>
      <Field label="收款人 ID">
        <TextInput
          data-testid="transfer-to"
          placeholder="输入收款人用户ID"
          value={toUserId}
          onChange={(e) => setToUserId(e.target.value)}
        />
      </Field>
      <Field label="金额" extra={feeText(amount, feeRate)} problem={amountHint(amount)}>
        <TextInput
          type="number"
          inputMode="decimal"
          data-testid="transfer-amount"
          placeholder="输入转账金额"
          step={0.01}
          value={amount}
          onChange={(e) => setAmount(e.target.value)}
        />
      </Field>
      <Field label="备注" hint="可选">
        <TextInput
          data-testid="transfer-remark"
          placeholder="转账备注"
          value={remark}
          onChange={(e) => setRemark(e.target.value)}
        />
      </Field>
      <PaymentPasswordField testId="transfer-password" value={password} onChange={setPassword} />
      <SubmitButton
        testId="transfer-submit"
        disabled={!transferEnabled(form, sending)}
        sending={sending}
        onClick={() => void submit()}
      >
        确认转账
      </SubmitButton>
    </div>
  );
}
