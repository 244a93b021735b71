// What the tab column takes of the page: the signed-in user, the menus' redraw when their badges
// change, and going back to the root of the middle column.

import { useEffect, useState } from "react";
import { RUZoz } from "../core/ruzoz";

export interface TabColumnPage {
  uid: string;
  popLeftToRoot(): void;
}

const popLeftToRoot = () => RUZoz.routeLeft.popToRoot();

/** Draws the tab column again whenever the menus ask for it. */
export function useTabColumnPage(): TabColumnPage {
  const [, setTick] = useState(0);
  useEffect(() => {
    RUZoz.menus.setRefresh(() => setTick((t) => t + 1));
    return () => RUZoz.menus.setRefresh(() => {});
  }, []);
  return { uid: RUZoz.loginInfo.uid ?? "", popLeftToRoot };
}
