// The payment channels of one use (top-up or withdrawal), loaded when a panel mounts; the first
// is selected.

import { useEffect, useState } from "react";
import { channelsFor, type ChannelUse } from "./panels";
import type { PaymentChannel, WalletApi } from "./wallet_api";

export function useChannels(api: WalletApi, use: ChannelUse) {
  const [channels, setChannels] = useState<PaymentChannel[] | undefined>(undefined);
  const [selected, setSelected] = useState("");
  useEffect(() => {
    let live = true;
    api.getTradeProviderCurrencies().then(
      (all) => {
        if (!live) return;
        const usable = channelsFor(Array.isArray(all) ? all : [], use);
        setChannels(usable);
        setSelected(usable[0]?.id ?? "");
      },
      (error: unknown) => {
        console.warn("[WalletAPI] 加载支付渠道失败", error);
        if (live) setChannels([]);
      },
    );
    return () => {
      live = false;
    };
  }, [api, use]);
  const channel = channels?.find((c) => c.id === selected);
  return { channels, channel, select: setSelected };
}
