// The withdrawal tab: a channel, the balance in its currency, amount and fee, an optional
// address and the payment password (cleared after a request is accepted).

import { useState } from "react";
import { amountHint, money } from "./money";
import { feeText, walletOf, withdrawEnabled, withdrawRequest, type WithdrawForm } from "./panels";
import { useChannels } from "./use_channels";
import { failureText } from "./wallet_fetch";
import type { Wallet } from "./wallet_api";
import {
  Centered,
  ChannelAmountInput,
  ChannelPicker,
  Field,
  Loading,
  SubmitButton,
  TextInput,
  PaymentPasswordField,
} from "./wallet_kit";
import { useWalletAlert, useWalletServices } from "./wallet_services";

export function WithdrawPanel({ wallets }: { wallets: Wallet[] }) {
  const { api } = useWalletServices();
  const alert = useWalletAlert();
  const { channels, channel, select } = useChannels(api, "Withdraw");
  const [amount, setAmount] = useState("");
  const [address, setAddress] = useState("");
  const [password, setPassword] = useState("");
  const [sending, setSending] = useState(false);

  if (!channels) {
    return <Loading />;
  }
  if (!channel) return <Centered>暂无可用提现渠道</Centered>;
  const wallet = walletOf(wallets, channel.currency.id);
  const form: WithdrawForm = { channelId: channel.id, amount, address, password };

  const submit = async () => {
    const body = withdrawRequest(form);
    if (!body) return;
    setSending(true);
    try {
      await api.withdraw(body);
      setAmount("");
      setAddress("");
      setPassword("");
      alert("提现申请已提交");
    } catch (error) {
      alert(failureText(error, "提现请求失败"));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <Field label="提现渠道">
        <ChannelPicker channels={channels} selected={channel.id} onSelect={select} />
      </Field>
      <div className="text-[13px] text-[var(--vn-text-secondary)]">
        可用余额{" "}
        <span className="text-[var(--vn-text)]">
          {channel.currency.symbol}
          {money(wallet?.balance ?? 0)}
        </span>
      </div>
      <Field
        label="金额"
        extra={feeText(amount, channel.feeRate, channel.currency.symbol)}
        problem={amountHint(amount)}
      >
        <ChannelAmountInput
          channel={channel}
          testId="withdraw-amount"
          value={amount}
          onChange={setAmount}
        />
      </Field>
      <Field label="提现地址" hint="可选">
        <TextInput
          data-testid="withdraw-address"
          placeholder="输入提现地址"
          value={address}
          onChange={(e) => setAddress(e.target.value)}
        />
      </Field>
      <PaymentPasswordField testId="withdraw-password" value={password} onChange={setPassword} />
      <SubmitButton
        testId="withdraw-submit"
        disabled={!withdrawEnabled(form, sending)}
        sending={sending}
        onClick={() => void submit()}
      >
        确认提现
      </SubmitButton>
    </div>
  );
}
