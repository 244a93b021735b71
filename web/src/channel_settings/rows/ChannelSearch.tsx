// The global search limited to one channel (in the base context's large dialog); choosing a
// result goes to it and closes the dialog.

import type { Channel } from "../../im/model/channel";
import { GlobalSearch, useSearchClick } from "../../search";

export function ChannelSearchBody({ channel, onClose }: { channel: Channel; onClose(): void }) {
  const onClick = useSearchClick(onClose);
  return <GlobalSearch channel={channel} onClose={onClose} onClick={onClick} />;
}
