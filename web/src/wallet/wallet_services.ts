// What the wallet's screens need from the page, through one hook: the payment calls, the
// signed-in uid, avatars, and the page's alert. The page provides the real ones; tests theirs.

import { createContext, useContext } from "react";
import type { WalletApi } from "./wallet_api";

export interface WalletServices {
  api: WalletApi;
  uid(): string;
  avatarURL(uid: string): string;
}

export const WalletServicesContext = createContext<WalletServices | undefined>(undefined);

export function useWalletServices(): WalletServices {
  const services = useContext(WalletServicesContext);
  if (!services) throw new Error("the wallet's screens need a WalletServicesContext provider");
  return services;
}

/** The alert of the wallet dialog's panels (their results and failures). */
export const WalletAlertContext = createContext<(text: string) => void>(() => {});

export const useWalletAlert = () => useContext(WalletAlertContext);
