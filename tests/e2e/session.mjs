// Sign-in through the simulated chat service: waits for the login window's QR code, confirms
// the newest code as `uid`, then waits for the main window and its IM link. An app that came back
// signed in (a restart on the same data folder) only waits for the link.

import { waitFor } from "./harness.mjs";
import { inPage, invokeFrom, openWindows, visibility } from "./windows.mjs";

export async function signInByQr(app, sim, uid = "u_alice") {
  await waitFor(
    "the main window or the login QR code",
    async () => {
      const windows = await openWindows(app);
      if (windows.has("main") && (await visibility(app, "main")) === "visible") return true;
      if (!windows.has("login")) return false;
      const shown = await inPage(
        app,
        "login",
        `return !!document.querySelector("svg[data-qrcode]") && !document.getElementById("initial-loading");`,
      );
      if (shown) await sim.control("POST", "login/latest/confirm", { uid });
      return false;
    },
    30000,
  );
  await waitFor("the main page to say the link is up", async () =>
    inPage(
      app,
      "main",
      `return document.querySelector('[data-testid="im-status"]')?.dataset.status === "1";`,
    ),
  );
}

// Opens a conversation in the main window the way a notification card does
// (`activate_main_and_open`, then the page's `open-conversation` event).
export async function openConversation(app, channelId, channelType) {
  const [outcome, value] = await invokeFrom(app, "main", "activate_main_and_open", {
    channelId,
    channelType,
  });
  if (outcome !== "ok") throw new Error(`activate_main_and_open: ${value}`);
}

// Opens a conversation (as above) and waits until the main window shows it and `ready`, an
// expression of the page's script, holds as well.
export async function openConversationShown(app, channelId, channelType, ready = "true") {
  await openConversation(app, channelId, channelType);
  const shown = `${channelType}_${channelId}`;
  await waitFor(`the conversation ${shown}`, () =>
    inPage(
      app,
      "main",
      `const c = document.querySelector('[data-testid="conversation"]');
       return !!c && c.dataset.channel === arguments[0] && (${ready});`,
      shown,
    ),
  );
}
