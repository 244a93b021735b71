// What the wallet's screens need from the page, through one hook: the payment calls, the
// signed-in uid, avatars, the kept unposted envelopes, the sends' acknowledgements and whether
// one is still on its way, whether a card is in its conversation, and the page's alert. The page provides the
// real ones; tests theirs.

import { createContext, useContext } from "react";
import type { SendAcks } from "./confirmed_post";
import type { SendTarget } from "./red_envelope_send";
import type { EnvelopePost, UnpostedEnvelope, UnpostedEnvelopes } from "./unposted_envelopes";
import type { WalletApi } from "./wallet_api";

export interface WalletServices {
  api: WalletApi;
  uid(): string;
  avatarURL(uid: string): string;
  /** The paid envelopes whose message did not go out. */
  unposted: UnpostedEnvelopes;
  /** The IM client's acknowledgements of the user's sends. */
  sendAcks: SendAcks;
  /** Whether the IM client of this page still has that send on its way (unanswered). */
  postPending(post: EnvelopePost): boolean;
  /** Whether the envelope's card is in its conversation as the service numbered it. */
  cardPosted(target: SendTarget, envelope: UnpostedEnvelope): Promise<boolean>;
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
