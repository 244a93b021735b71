// Helpers for cases where windows come and go while the app runs: the labels of every window
// the driver sees now, a window's page state, and the bridge called from a window's page.

import { handleOf, inPage, inWindow, settle, switchToWindow, withTimeout } from "./harness.mjs";

// Label → handles of every window open right now (a handle whose window went away is dropped
// from the app's cache, so handleOf finds a new window of that label).
export async function openWindows(app) {
  const handles = await withTimeout(app.driver.getAllWindowHandles(), "getAllWindowHandles");
  for (const [label, handle] of app.handles) {
    if (!handles.includes(handle)) app.handles.delete(label);
  }
  const byLabel = new Map();
  for (const handle of handles) {
    let label;
    try {
      await withTimeout(app.driver.switchTo().window(handle), "switch window");
      label = await withTimeout(
        app.driver.executeScript("return window.__VARNIK__ ? window.__VARNIK__.label : null"),
        "read label",
      );
    } catch {
      continue; // went away between the listing and the switch, or still loading
    }
    if (!label) continue;
    byLabel.set(label, [...(byLabel.get(label) ?? []), handle]);
  }
  return byLabel;
}

// A command invoked from the window's page: ["ok", value] or ["err", text].
export function invokeFrom(app, label, cmd, args = {}) {
  return inWindow(
    app,
    label,
    settle(label, "return await window.__VARNIK__.invoke(arguments[0], arguments[1]);"),
    cmd,
    args,
  );
}

// document.visibilityState of the window's page ("visible" once the window is shown).
export function visibility(app, label) {
  return inPage(app, label, "return document.visibilityState;");
}

// Starts recording the events of this name that reach the window's page.
export function recordEvents(app, label, event) {
  return inPage(
    app,
    label,
    `const name = arguments[0];
     window.__e2eRecorded = window.__e2eRecorded || {};
     window.__e2eRecorded[name] = [];
     window.__VARNIK__.listen(name, (e) => window.__e2eRecorded[name].push(e));`,
    event,
  );
}

// The events recorded so far (see recordEvents).
export function recordedEvents(app, label, event) {
  return inPage(
    app,
    label,
    "return (window.__e2eRecorded && window.__e2eRecorded[arguments[0]]) || null;",
    event,
  );
}

// The window's outer rectangle as the driver reports it: {x, y, width, height}.
export async function windowRect(app, label) {
  await switchToWindow(app, label);
  return withTimeout(app.driver.manage().window().getRect(), `rect of ${label}`);
}

export { handleOf, inPage };
