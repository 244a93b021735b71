// The pages of the other windows follow the application's light or dark palette, also when the
// main window switches it.

import { StorageKeys, StorageService } from "../storage";

export function followTheme(doc: Document): () => void {
  const apply = () => {
    const dark = StorageService.shared.getItem(StorageKeys.themeMode) === "1";
    if (dark) doc.body.setAttribute("theme-mode", "dark");
    else doc.body.removeAttribute("theme-mode");
  };
  apply();
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === StorageKeys.themeMode) apply();
  };
  window.addEventListener("storage", onStorage);
  return () => window.removeEventListener("storage", onStorage);
}
