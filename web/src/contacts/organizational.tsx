// The members grid's add tile: a click opens the group-creation dialog in adding mode.

import { useState, type ReactNode } from "react";
import { OrganizationalGroupNewAction, type ChannelRef } from "./group_new";
import { OrganizationalGroupNew } from "./OrganizationalGroupNew.page";

/** The tile, wrapped: a click opens the dialog for adding members to `channel`. */
export function AddMembersTile({ channel, tile }: { channel: ChannelRef; tile: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <div
        role="button"
        tabIndex={0}
        data-testid="members-add-tile"
        onClick={() => setOpen(true)}
        onKeyDown={(e) => {
          if (e.key === "Enter") setOpen(true);
        }}
        className="outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
      >
        {tile}
      </div>
      <OrganizationalGroupNew
        channel={channel}
        action={OrganizationalGroupNewAction.AddMember}
        open={open}
        onClose={() => setOpen(false)}
      />
    </>
  );
}
