// A base context of its own, mounted on first use, for pages whose layout keeps none.

import { createRoot } from "react-dom/client";
import { VnBase, type VnBaseContext } from "./VnBase";

let mounted: Promise<VnBaseContext> | undefined;

export function standaloneBase(): Promise<VnBaseContext> {
  mounted ??= new Promise<VnBaseContext>((resolve) => {
    const host = document.createElement("div");
    host.dataset.vnBase = "standalone";
    document.body.appendChild(host);
    createRoot(host).render(<VnBase onContext={resolve} />);
  });
  return mounted;
}
