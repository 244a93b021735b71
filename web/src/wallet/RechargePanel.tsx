// The top-up tab: a channel, an amount within its bounds, and the service's answer once sent.

import { useState } from "react";
import { amountHint } from "./money";
import { rechargeFeeText, rechargeRequest } from "./panels";
import { useChannels } from "./use_channels";
import { failureText } from "./wallet_fetch";
import {
  Centered,
  ChannelAmountInput,
  ChannelPicker,
  Field,
  Loading,
  SubmitButton,
} from "./wallet_kit";
import { useWalletAlert, useWalletServices } from "./wallet_services";

export function RechargePanel() {
  const { api } = useWalletServices();
  const alert = useWalletAlert();
  const { channels, channel, select } = useChannels(api, "Recharge");
  const [amount, setAmount] = useState("");
  const [sending, setSending] = useState(false);
  const [answer, setAnswer] = useState<string | undefined>(undefined);

  if (!channels) {
    return <Loading />;
  }
  if (!channel) return <Centered>暂无可用充值渠道</Centered>;

  const submit = async () => {
    const body = rechargeRequest(channel.id, amount);
    if (!body) return;
    setSending(true);
    try {
      const result = await api.recharge(body);
      setAnswer(typeof result === "string" ? result : JSON.stringify(result ?? ""));
      setAmount("");
    } catch (error) {
      alert(failureText(error, "充值请求失败"));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <Field label="充值渠道">
        <ChannelPicker channels={channels} selected={channel.id} onSelect={select} />
      </Field>
      <Field label="金额" extra={rechargeFeeText(channel.feeRate)} problem={amountHint(amount)}>
        <ChannelAmountInput
          channel={channel}
          testId="recharge-amount"
          value={amount}
          onChange={setAmount}
        />
      </Field>
      <SubmitButton
        testId="recharge-submit"
        disabled={sending || amount === ""}
        sending={sending}
        onClick={() => void submit()}
      >
        确认充值
      </SubmitButton>
      {answer !== undefined && (
        <div
          data-testid="recharge-answer"
          className="rounded-lg bg-[var(--vn-bg-secondary)] p-3 text-[13px] text-[var(--vn-text)]"
        >
          <div className="font-medium">充值请求已提交</div>
          <div className="mt-1 break-all text-[var(--vn-text-secondary)]">{answer}</div>
        </div>
      )}
    </div>
  );
}
