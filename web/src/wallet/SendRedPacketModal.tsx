// The send dialog: the wallet to pay from, for a group the type and the count, the amount, a
// blessing and the payment password. The envelope is paid first; its message follows. While
// the channel has paid envelopes whose message did not go out, the dialog offers to post each
// (no second payment) before it takes a new one, and closing it with one of them, or with a
// payment still out, asks first and says what becomes of the money.

import { Dialog } from "@base-ui/react/dialog";
import { X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { Channel } from "../im/model/channel";
import type { MessageRedPacket } from "../im/model/contents/basic";
import { Spinner } from "../ui/Spinner";
import { money } from "./money";
import { walletOf } from "./panels";
import { DEFAULT_BLESSING } from "./red_envelope_detail";
import {
  closeQuestionText,
  offerTitle,
  owedByService,
  SENDING,
  settleKept,
  unseen,
} from "./kept_offer";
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
import type { Queued } from "./confirmed_post";
import type { EnvelopePost, UnpostedEnvelope } from "./unposted_envelopes";
import type { SendRedEnvelopeBody, Wallet } from "./wallet_api";
import { failureText } from "./wallet_fetch";
import { Field, Select, SubmitButton, TextInput, PaymentPasswordField } from "./wallet_kit";
import { useWalletServices } from "./wallet_services";

/** The offer of a channel's paid envelopes whose message did not go out, and of a new one. */
function UnpostedOffer({
  envelopes,
  error,
  busy,
  onTheirWay,
  onPost,
  onNew,
}: {
  envelopes: UnpostedEnvelope[];
  error: string | undefined;
  /** This dialog is paying or posting: no second post meanwhile. */
  busy: boolean;
  /** Whether a send of the envelope's message is on its way. */
  onTheirWay(envelope: UnpostedEnvelope): boolean;
  onPost(envelope: UnpostedEnvelope): void;
  onNew(): void;
}) {
  return (
    <div
      data-testid="redpacket-unposted"
      className="flex min-h-0 flex-col gap-4 overflow-y-auto p-5"
    >
      <div className="text-[15px] font-medium">{offerTitle(envelopes.length)}</div>
      {envelopes.map((envelope) => (
        <div
          key={envelope.id}
          data-testid="redpacket-kept"
          data-envelope={envelope.id}
          className="flex flex-col gap-3 rounded-lg bg-[#e5483a]/10 px-4 py-4"
        >
          <div className="flex flex-col items-center gap-1">
            <div className="text-[32px] font-semibold text-[#e5483a] tabular-nums">
              {envelope.total}
            </div>
            <div className="text-[13px] text-[var(--vn-text-secondary)]">{envelope.blessing}</div>
          </div>
          {onTheirWay(envelope) ? (
            <div
              data-testid="redpacket-sending"
              className="flex h-10 items-center justify-center gap-2 text-[14px] text-[#e5483a]"
            >
              <Spinner size={14} />
              {SENDING}
            </div>
          ) : (
            <SubmitButton
              testId="redpacket-post"
              red
              disabled={busy}
              sending={false}
              onClick={() => onPost(envelope)}
            >
              发出红包
            </SubmitButton>
          )}
        </div>
      ))}
      <div className="text-[13px] leading-5 text-[var(--vn-text-secondary)]">
        发出后即可领取，不会再次扣款；一直不发出的话，金额会在红包过期后退回钱包。
      </div>
      {error && <ErrorBox text={error} />}
      <button
        type="button"
        data-testid="redpacket-new"
        onClick={onNew}
        className="h-9 rounded-lg border border-[var(--vn-border)] text-[14px] text-[var(--vn-text)] outline-none transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
      >
        发新红包
      </button>
    </div>
  );
}

/** Asked before the dialog closes on a paid envelope whose message is not out, or a payment. */
function CloseQuestion({
  paying,
  onStay,
  onClose,
}: {
  paying: boolean;
  onStay(): void;
  onClose(): void;
}) {
  return (
    <div data-testid="redpacket-close-question" className="flex flex-col gap-3 p-5">
      <div className="text-[15px] font-medium">红包还未发出</div>
      <div className="text-[13px] leading-5 text-[var(--vn-text)]">{closeQuestionText(paying)}</div>
      <div className="mt-2 flex justify-end gap-2">
        <button
          type="button"
          data-testid="redpacket-close-anyway"
          onClick={onClose}
          className="h-8 rounded-md px-4 text-[13px] text-[var(--vn-text)] outline-none transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
        >
          关闭
        </button>
        <button
          type="button"
          data-testid="redpacket-stay"
          onClick={onStay}
          className="h-8 rounded-md bg-[#e5483a] px-4 text-[13px] font-medium text-white outline-none transition hover:brightness-110 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:ring-offset-1"
        >
          继续发送
        </button>
      </div>
    </div>
  );
}

function ErrorBox({ text }: { text: string }) {
  return (
    <div
      data-testid="redpacket-send-error"
      className="rounded-md border border-[var(--vn-danger)]/40 bg-[var(--vn-danger)]/10 px-3 py-2 text-[13px] text-[var(--vn-danger)]"
    >
      {text}
    </div>
  );
}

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
  /** Sends the red-envelope message into the conversation, telling `queued` its numbers. */
  post(content: MessageRedPacket, queued: Queued): Promise<unknown>;
}) {
  const { api, unposted, postPending, cardPosted } = useWalletServices();
  const group = channel.channelType === GROUP_CHANNEL;
  const target = useMemo(
    () => ({ channelId: channel.channelID, channelType: channel.channelType }),
    [channel.channelID, channel.channelType],
  );
  const [wallets, setWallets] = useState<Wallet[] | undefined>(undefined);
  const [form, setForm] = useState<SendForm>(emptySendForm());
  const [error, setError] = useState<string | undefined>(undefined);
  // the payment call of a new envelope is out
  const [paying, setPaying] = useState(false);
  // the envelope whose message this dialog is sending
  const [posting, setPosting] = useState<string | undefined>(undefined);
  // paid for earlier (in this dialog or another) and their message not out: offered for posting
  const [kept, setKept] = useState<UnpostedEnvelope[]>(() => unposted.list(target));
  // an envelope no longer owed a post (in the store, expired, claimed) is not offered
  const [checked, setChecked] = useState(kept.length === 0);
  const [view, setView] = useState<"offer" | "form">(kept.length > 0 ? "offer" : "form");
  // the kept envelopes the user was shown before choosing a new one: any other stops a payment
  const seen = useRef(new Set<string>());
  const [asking, setAsking] = useState(false);
  // a payment or post of this dialog under way: a second press before it redraws does nothing
  const acting = useRef(false);
  // a payment or post of a dialog closed meanwhile goes on; its end no longer closes the next one
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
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

  // what another dialog, or the chat, keeps or drops meanwhile is shown
  useEffect(() => unposted.subscribe(() => setKept(unposted.list(target))), [unposted, target]);

  useEffect(() => {
    if (!open || checked) return;
    let live = true;
    // a card of it the service numbered is in the conversation (its answer was lost): posted;
    // a send of it still on its way from this page is answered in its time
    const stillOwed = async (envelope: UnpostedEnvelope) =>
      ((envelope.posts ?? []).some(postPending) || !(await cardPosted(target, envelope))) &&
      owedByService(await api.getRedEnvelope(envelope.id));
    void settleKept(unposted.list(target), stillOwed, (id) => unposted.drop(target, id)).then(
      () => {
        if (!live) return;
        setKept(unposted.list(target));
        setChecked(true);
      },
    );
    return () => {
      live = false;
    };
  }, [open, checked, api, unposted, target, cardPosted, postPending]);

  const wallet = wallets && walletOf(wallets, form.currencyId);
  const total = totalText(form, group);
  const offering = view === "offer" && kept.length > 0;

  const close = () => {
    setForm((f) => emptySendForm(f.currencyId));
    setAsking(false);
    onClose();
  };
  // a paid envelope whose message is not out is kept for the next opening, and so is one whose
  // payment is still under way: the user is told
  const requestClose = () => {
    if (asking) setAsking(false);
    else if (paying || posting !== undefined || unposted.list(target).length > 0) setAsking(true);
    else close();
  };

  const flowDeps = (shown: string) => ({
    sendRedEnvelope: (body: SendRedEnvelopeBody) => api.sendRedEnvelope(body),
    post,
    keep: (envelope: PaidEnvelope) => {
      // paid: from here on its message is being sent
      seen.current.add(envelope.id);
      unposted.keep(target, { ...envelope, total: shown });
      setPaying(false);
      setPosting(envelope.id);
    },
    notePost: (id: string, sent: EnvelopePost) => unposted.notePost(target, id, sent),
    forgetPost: (id: string, clientMsgNo: string) => unposted.forgetPost(target, id, clientMsgNo),
    drop: (id: string) => unposted.drop(target, id),
  });

  // a send of its message unanswered in this page (a reconnection sends it again): no second
  const onTheirWay = (envelope: UnpostedEnvelope) =>
    posting === envelope.id || (envelope.posts ?? []).some(postPending);

  const newEnvelope = () => {
    seen.current = new Set(kept.map((envelope) => envelope.id));
    setError(undefined);
    setView("form");
  };

  const submit = async () => {
    if (acting.current) return;
    // another dialog may have kept an envelope since this one opened: it is offered first
    const now = unposted.list(target);
    if (unseen(now, seen.current).length > 0) {
      setKept(now);
      setView("offer");
      return;
    }
    acting.current = true;
    setPaying(true);
    setError(undefined);
    const outcome = await sendRedEnvelope(
      form,
      target,
      flowDeps(`${wallet?.currency.symbol ?? ""}${total ?? ""}`),
    ).finally(() => (acting.current = false));
    if (!mounted.current) return;
    setPaying(false);
    setPosting(undefined);
    if (outcome.kind === "sent") close();
    else if (outcome.kind === "unposted") {
      setKept(unposted.list(target));
      setView("offer");
      setError(outcome.error);
    } else if (outcome.kind === "failed") setError(outcome.error);
  };

  const postKept = async (envelope: UnpostedEnvelope) => {
    if (acting.current) return;
    // posted, dropped or sent meanwhile (another dialog, the chat): nothing to send
    const now = unposted.get(target, envelope.id);
    if (!now || onTheirWay(now)) {
      setKept(unposted.list(target));
      return;
    }
    acting.current = true;
    try {
      await postOnce(envelope, now);
    } finally {
      acting.current = false;
    }
  };

  const postOnce = async (envelope: UnpostedEnvelope, now: UnpostedEnvelope) => {
    setPosting(envelope.id);
    setError(undefined);
    // the store may have heard of its card since the dialog opened (a catch-up)
    if (await cardPosted(target, now).catch(() => false)) {
      unposted.drop(target, now.id);
      if (!mounted.current) return;
      setPosting(undefined);
      const rest = unposted.list(target);
      setKept(rest);
      if (rest.length === 0) close();
      return;
    }
    const outcome = await sendRedEnvelope(form, target, flowDeps(envelope.total), envelope);
    if (!mounted.current) return;
    setPosting(undefined);
    const rest = unposted.list(target);
    setKept(rest);
    if (outcome.kind === "sent" && rest.length === 0) close();
    else if (outcome.kind === "unposted") setError(outcome.error);
  };

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && requestClose()}>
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
            <button
              type="button"
              aria-label="关闭"
              onClick={requestClose}
              className="inline-flex h-7 w-7 items-center justify-center rounded-full outline-none hover:bg-white/15 focus-visible:ring-2 focus-visible:ring-white"
            >
              <X size={16} />
            </button>
          </div>
          {asking ? (
            <CloseQuestion paying={paying} onStay={() => setAsking(false)} onClose={close} />
          ) : !checked || (!offering && !wallets) ? (
            <div className="flex h-60 items-center justify-center">
              <Spinner />
            </div>
          ) : offering ? (
            <UnpostedOffer
              envelopes={kept}
              error={error}
              busy={paying || posting !== undefined}
              onTheirWay={onTheirWay}
              onPost={(envelope) => void postKept(envelope)}
              onNew={newEnvelope}
            />
          ) : !wallets ? null : (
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

                  maxLength={BLESSING_MAX}
                  placeholder={DEFAULT_BLESSING}
                  value={form.blessing}
                  onChange={(e) => set({ blessing: e.target.value })}
                />
              </Field>
              <PaymentPasswordField
                testId="redpacket-password"

                value={form.password}
                onChange={(password) => set({ password })}
              />
              {error && <ErrorBox text={error} />}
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
                disabled={!sendEnabled(form, paying || posting !== undefined)}
                sending={paying || posting !== undefined}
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
