// The red-envelope dialog: the envelope's state as the user sees it, "拆" to claim a share,
// the claims so far and the totals.

import { Dialog } from "@base-ui/react/dialog";
import { useCallback, useEffect, useState } from "react";
import type { Amount } from "../lib/amount";
import { Spinner } from "../ui/Spinner";
import { envelopeView } from "./red_envelope_detail";
import { claimRedEnvelope, loadRedEnvelope } from "./red_envelope_flow";
import type { RedEnvelope } from "./wallet_api";
import { useWalletServices } from "./wallet_services";

export function RedPacketDetailModal({
  open,
  onClose,
  redPacketId,
}: {
  open: boolean;
  onClose(): void;
  redPacketId: string;
}) {
  const { api, uid, avatarURL } = useWalletServices();
  const [envelope, setEnvelope] = useState<RedEnvelope | undefined>(undefined);
  const [error, setError] = useState<string | undefined>(undefined);
  const [claimed, setClaimed] = useState<Amount | undefined>(undefined);
  const [claiming, setClaiming] = useState(false);

  const load = useCallback(
    () =>
      loadRedEnvelope(redPacketId, (id) => api.getRedEnvelope(id)).then((outcome) => {
        if (outcome.kind === "loaded") setEnvelope(outcome.envelope);
        else setError(outcome.error);
      }),
    [api, redPacketId],
  );

  // the dialog is mounted for each opening, so nothing of an earlier one is left
  useEffect(() => {
    if (open) void load();
  }, [open, load]);

  const claim = async () => {
    setClaiming(true);
    setError(undefined);
    const outcome = await claimRedEnvelope(redPacketId, (id) => api.claimRedEnvelope(id));
    if (outcome.kind === "claimed") {
      setClaimed(outcome.amount);
      await load();
    } else {
      setError(outcome.error);
    }
    setClaiming(false);
  };

  const view = envelope ? envelopeView(envelope, uid(), claimed) : undefined;
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onClose()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-[var(--vn-scrim)]" />
        <Dialog.Popup
          data-testid="redpacket-detail"
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[85vh] w-[360px] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-2xl bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-2xl outline-none"
        >
          <div className="flex flex-col items-center gap-2 bg-gradient-to-b from-[#e5483a] to-[#d43c2f] px-6 pt-6 pb-8 text-center text-[#fde9c9]">
            <Dialog.Title className="text-[15px] font-medium">
              {view?.header ?? "红包"}
            </Dialog.Title>
            {view && <div className="text-[18px] font-semibold text-white">{view.blessing}</div>}
            {view?.claimed !== undefined && (
              <div data-testid="redpacket-claimed" className="mt-1 text-white">
                <span className="text-[34px] font-semibold">{view.claimed}</span>
                <span className="ml-1 text-[14px]">元</span>
              </div>
            )}
            {view?.chip && (
              <span
                data-testid="redpacket-chip"
                className="mt-1 rounded-full bg-black/15 px-3 py-0.5 text-[12px] text-[#fde9c9]"
              >
                {view.chip}
              </span>
            )}
            {view?.canClaim && (
              <button
                type="button"
                data-testid="redpacket-open"
                disabled={claiming}
                onClick={() => void claim()}
                className="mt-3 flex h-16 w-16 items-center justify-center rounded-full bg-[#f4c46b] text-[26px] font-semibold text-[#8a3a12] shadow-md outline-none transition hover:brightness-105 focus-visible:ring-2 focus-visible:ring-white disabled:opacity-70"
              >
                {claiming ? <Spinner size={22} /> : "拆"}
              </button>
            )}
            {!envelope && !error && <Spinner size={28} />}
            {!envelope && error && (
              <div data-testid="redpacket-load-error" className="text-[14px] text-white">
                {error}
              </div>
            )}
          </div>
          {view && view.claims.length > 0 && (
            <div className="min-h-0 flex-1 overflow-y-auto px-5 py-3">
              <div className="mb-2 text-[12px] text-[var(--vn-text-secondary)]">
                {view.claimsTitle}
              </div>
              <ul data-testid="redpacket-claims" className="flex flex-col">
                {view.claims.map((c) => (
                  <li key={c.id} className="flex items-center gap-3 py-1.5">
                    <img
                      src={avatarURL(c.receiverId)}
                      alt=""
                      className="h-8 w-8 rounded-full bg-[var(--vn-bg-secondary)]"
                    />
                    <span className="min-w-0 flex-1 truncate text-[14px]">{c.name}</span>
                    <span className="text-[14px] tabular-nums">{c.amount}</span>
                  </li>
                ))}
              </ul>
            </div>
          )}
          {envelope && error && (
            <div
              data-testid="redpacket-error"
              className="mx-5 mb-2 rounded-md bg-[var(--vn-danger)]/10 px-3 py-2 text-[13px] text-[var(--vn-danger)]"
            >
              {error}
            </div>
          )}
          <div className="flex items-center justify-between border-t border-[var(--vn-border)] px-5 py-3 text-[12px] text-[var(--vn-text-secondary)]">
            <span data-testid="redpacket-footer">{view?.footer}</span>
            <Dialog.Close className="h-8 rounded-md px-4 text-[13px] text-[var(--vn-text)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]">
              关闭
            </Dialog.Close>
          </div>
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
