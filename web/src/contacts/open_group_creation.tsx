// "发起群聊": the group-creation dialog mounted on its own in creation mode.

import { createRoot } from "react-dom/client";
import { OrganizationalGroupNewAction, type ChannelRef } from "./group_new";
import { OrganizationalGroupNew } from "./OrganizationalGroupNew.page";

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
