import { currentWindow } from "../native";

/**
 * The login window starts hidden; it is shown once its page has loaded so that no blank
 * window flashes up. Other windows are shown by the program or by other windows.
 */
export function showWhenLoaded(label: string, doc: Document = document): Promise<void> {
  if (label !== "login") return Promise.resolve();
  const show = () => currentWindow.show().then(() => undefined);
  if (doc.readyState === "complete") return show();
  return new Promise((resolve, reject) => {
    doc.defaultView?.addEventListener("load", () => show().then(resolve, reject), { once: true });
  });
}
