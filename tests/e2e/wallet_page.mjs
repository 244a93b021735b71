// The wallet's screens as the wallet suites drive them in the main page: scripts with `q`,
// `testid` and `fill` helpers, texts and clicks by test id or by text, the send dialog filled
// in a group, the service's balances. `app()` gives the program in use (a suite that restarts
// it hands out the new one).

import { screenshotBothThemes, waitFor } from "./harness.mjs";
import { inPage } from "./windows.mjs";

export function walletPage(app) {
  // Runs `body` in the main page with `q(selector)`, `testid(id)` and `fill(id, value)` helpers.
  const page = (body, ...args) =>
    inPage(
      app(),
      "main",
      `const q = (s) => document.querySelector(s);
       const testid = (id) => q('[data-testid="' + id + '"]');
       const fill = (id, value) => {
         const el = testid(id);
         const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
         Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
         el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
       };
       ${body}`,
      ...args,
    );

  const text = (id) => page(`return testid(arguments[0])?.innerText ?? null;`, id);
  const shown = (id) => page(`return !!testid(arguments[0]);`, id);
  const clickText = (label, selector = "button") =>
    page(
      `const el = [...document.querySelectorAll(arguments[1])].find((e) => e.textContent.trim() === arguments[0]);
       if (!el) return false;
       el.click();
       return true;`,
      label,
      selector,
    );
  const painted = (name) => screenshotBothThemes(app(), "main", name);

  /** Opens the send dialog of the open group; resolves once it shows its offer or its form. */
  async function openSendDialog() {
    await page(`testid("toolbar-redpacket").click();`);
    return waitFor("the send dialog's offer or form", () =>
      page(
        `if (testid("redpacket-unposted")) return "offer";
         if (testid("redpacket-amount")) return "form";
         return null;`,
      ),
    );
  }

  /** Fills the open form: a normal envelope of `count` × `amount`. */
  function fillEnvelope({ count, amount, password }) {
    return page(
      `testid("redpacket-type-Normal").click();
       fill("redpacket-count", arguments[0]); fill("redpacket-amount", arguments[1]);
       fill("redpacket-password", arguments[2]);`,
      count,
      amount,
      password,
    );
  }

  /** ✕ on the send dialog. */
  const pressClose = () => page(`q('[data-testid="redpacket-send"] [aria-label="关闭"]').click();`);

  /** ✕, answered with 关闭 when the dialog asks; resolves once it is closed. */
  async function closeSendDialog() {
    await pressClose();
    if (await waitFor("the question or the dialog closed", () =>
      page(`return testid("redpacket-close-question") ? "asked" : testid("redpacket-send") ? null : "closed";`),
    ) === "asked") {
      await page(`testid("redpacket-close-anyway").click();`);
    }
    await waitFor("the send dialog closed", async () => !(await shown("redpacket-send")));
  }

  /** The ids of the kept envelopes the dialog offers, in its order. */
  const keptShown = () =>
    page(`return [...document.querySelectorAll('[data-testid="redpacket-kept"]')].map((e) => e.dataset.envelope);`);

  /** The ids of the red-envelope cards the open conversation shows, in order. */
  const cards = () =>
    page(`return [...document.querySelectorAll('[data-testid="redpacket-card"]')].map((c) => c.dataset.redpacket);`);

  return {
    page,
    text,
    shown,
    clickText,
    painted,
    openSendDialog,
    fillEnvelope,
    pressClose,
    closeSendDialog,
    keptShown,
    cards,
  };
}

/** The user's CNY balance as the service holds it. */
export async function balanceOf(sim, uid) {
  const wallets = (await sim.control("GET", "payment")).wallets[uid] ?? [];
  return wallets.find((w) => w.currency.shortName === "CNY")?.balance ?? 1000;
}

/** The envelopes the service holds, the oldest first. */
export async function envelopesPaid(sim) {
  return (await sim.control("GET", "payment")).red_envelopes;
}

/** The user's SENDs the service got that carry the envelope's card, in order. */
export async function cardSends(sim, uid, envelopeId) {
  const { sends } = await sim.control("GET", `received?uid=${uid}`);
  return sends.filter((s) => s.payload?.type === 9 && s.payload?.redpacket_no === envelopeId);
}
