// A sub-page to choose in: its finish button stays grey while nothing is chosen and spins while
// the choice is applied; the page goes back once the choice has been applied.

import type { ReactNode } from "react";
import type { RouteContext } from "./route_page_model";

/**
 * Pushes `body` (given the function that records the choice) with a finish button. `apply`
 * resolves true when the choice took effect (the page pops) and false when it did not and has
 * said why (the page stays for another try).
 */
export function pushChoicePage(
  page: RouteContext,
  title: string,
  body: (choose: (ids: string[]) => void) => ReactNode,
  apply: (ids: string[]) => Promise<boolean>,
): void {
  let chosen: string[] = [];
  let control: RouteContext | undefined;
  const choose = (ids: string[]) => {
    chosen = ids;
    control?.disable(ids.length === 0);
  };
  page.push(body(choose), {
    title,
    showFinishButton: true,
    onFinishContext: (c) => {
      control = c;
      c.disable(true);
    },
    onFinish: async () => {
      control?.loading(true);
      const applied = await apply(chosen).finally(() => control?.loading(false));
      if (applied) page.pop();
    },
  });
}
