// The global search limited to one channel, in a dialog of 80 % of the window's width and
// height; choosing a result goes to it and closes the dialog.

import { Dialog } from "@base-ui/react/dialog";
import { useSyncExternalStore } from "react";
import type { Channel } from "../../im/model/channel";
import { GlobalSearch, useSearchClick } from "../../search";
import {
  closeChannelSearch,
  searchingChannel,
  subscribeChannelSearch,
} from "./channel_search_store";

export function ChannelSearchBody({ channel, onClose }: { channel: Channel; onClose(): void }) {
  const onClick = useSearchClick(onClose);
  return <GlobalSearch channel={channel} onClose={onClose} onClick={onClick} />;
}

export function ChannelSearchHost() {
  const channel = useSyncExternalStore(subscribeChannelSearch, searchingChannel);
  if (!channel) return null;
  return (
    <Dialog.Root open onOpenChange={(open) => !open && closeChannelSearch()}>
      <Dialog.Portal>
        <Dialog.Backdrop className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Popup
          data-testid="channel-search"
          className="fixed top-1/2 left-1/2 z-50 flex h-[80vh] w-[80vw] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl bg-[var(--vn-bg)] text-[var(--vn-text)] shadow-2xl outline-none"
        >
          <Dialog.Title className="sr-only">查找聊天内容</Dialog.Title>
          <ChannelSearchBody channel={channel} onClose={closeChannelSearch} />
        </Dialog.Popup>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
