// A person's avatar in a message cell, shown from the avatar cache (the local file, fetched once
// per person with the sign-in token).

import { useMemo } from "react";
import { Channel, ChannelTypePerson } from "../../../im/model/channel";
import { VnAvatar } from "../../../services/avatar/VnAvatar";

export function PersonAvatar({ uid, size }: { uid: string; size: number }) {
  const channel = useMemo(() => new Channel(uid, ChannelTypePerson), [uid]);
  return <VnAvatar channel={channel} style={{ width: size, height: size }} />;
}
