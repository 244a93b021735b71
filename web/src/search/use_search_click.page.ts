// The search-result click handler bound to the page's services and a close function.

import { useCallback } from "react";
import { RUZoz } from "../core/ruzoz";
import { hasNativeBridge } from "../native";
import { save } from "../native/dialog";
import { writeFile } from "../native/fs";
import { httpFetch } from "../native/http";
import { tokenForURL } from "../services/token_scope";
import { handleGlobalSearchClick, type SearchKind } from "./search_click";
import type { SearchChannel, SearchMessage } from "./search_records";
import { showToast } from "../ui/toast";

async function fetchBytes(url: string) {
  const token = tokenForURL(url, RUZoz.loginInfo.token);
  const answer = await httpFetch({
    url,
    method: "GET",
    headers: token ? [["token", token]] : [],
  });
  return {
    ok: answer.status >= 200 && answer.status < 300,
    status: answer.status,
    body: answer.body,
  };
}

export function useSearchClick(
  close: () => void,
): (item: SearchChannel | SearchMessage, kind: SearchKind) => void {
  return useCallback(
    (item, kind) =>
      void handleGlobalSearchClick(item, kind, close, {
        showConversation: (channel, opts) => RUZoz.endpoints.showConversation(channel, opts),
        imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
        desktop: hasNativeBridge(),
        saveDialog: (options) => save(options),
        fetchBytes,
        writeFile: (path, bytes) => writeFile(path, bytes),
        openWindow: (url) => void window.open(url, "_blank", "noopener"),
        toast: (type, title) => showToast(type, title),
      }),
    [close],
  );
}
