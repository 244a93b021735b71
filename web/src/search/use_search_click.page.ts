// The search-result click handler bound to the page's services and a close function.

import { useCallback } from "react";
import { RUZoz } from "../core/ruzoz";
import { saveReceivedFileOnPage } from "../files";
import { handleGlobalSearchClick, type SearchKind } from "./search_click";
import type { SearchChannel, SearchMessage } from "./search_records";

export function useSearchClick(
  close: () => void,
): (item: SearchChannel | SearchMessage, kind: SearchKind) => void {
  return useCallback(
    (item, kind) =>
      void handleGlobalSearchClick(item, kind, close, {
        showConversation: (channel, opts) => RUZoz.endpoints.showConversation(channel, opts),
        imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
        saveFile: (url, name) =>
          saveReceivedFileOnPage(url, name, (address) => {
            window.open(address, "_blank", "noopener");
          }),
      }),
    [close],
  );
}
