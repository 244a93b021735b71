// The base context around the signed-in main page, kept as the application's while it is
// mounted. Only the main window's page holds it, so the login window parses none of the shared
// dialogs (user page, conversation picker).

import { useCallback, useEffect, useState, type ReactNode } from "react";
import type { BaseContext } from "../core/base_context";
import { RUZoz } from "../core/ruzoz";
import { renderUserPage } from "../contacts";
import { VnBase } from "./base_context/VnBase";

export function MainBase({ children }: { children: ReactNode }) {
  const [kept, setKept] = useState<BaseContext | undefined>();
  const keep = useCallback((context: BaseContext) => {
    RUZoz.shared.baseContext = context;
    setKept(context);
  }, []);
  useEffect(
    () => () => {
      if (kept && RUZoz.shared.baseContext === kept) RUZoz.shared.baseContext = undefined;
    },
    [kept],
  );
  return (
    <VnBase onContext={keep} userPage={renderUserPage} webRoot={RUZoz.apiClient.baseURL()}>
      {children}
    </VnBase>
  );
}
