// The group-creation dialog as the two extension points give it: a tile that opens it in adding
// mode (the members grid), and the dialog mounted on its own in creation mode (the chat menu).

import { useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { OrganizationalGroupNewAction, type ChannelRef } from "./group_new";
import { OrganizationalGroupNew } from "./OrganizationalGroupNew";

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

/** Mounts the dialog in creation mode into a new element of the body; closing removes it. */
export function openGroupCreation(channel: ChannelRef, doc: Document = document): void {
  const host = doc.createElement("div");
  doc.body.appendChild(host);
  const root = createRoot(host);
  const close = () => {
    root.unmount();
    host.remove();
  };
  root.render(
    <OrganizationalGroupNew
      channel={channel}
      action={OrganizationalGroupNewAction.createGroup}
      open
      onClose={close}
    />,
  );
}
