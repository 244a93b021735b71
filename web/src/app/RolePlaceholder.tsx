// The pages of the notify and live windows are built by their own screens; until then a blank
// page that takes the loading element away.

import { removeLoading } from "../core/page_shell";

export function RolePlaceholder({ role }: { role: string }) {
  return (
    <div
      data-window={role}
      className="h-screen w-screen bg-[var(--vn-bg)]"
      ref={() => removeLoading()}
    />
  );
}
