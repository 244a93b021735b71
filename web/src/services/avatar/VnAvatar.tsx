// One circular avatar image. With an explicit `src` it shows that URL; with a channel it shows
// the channel's avatar from the local cache, resolving it again whenever the IM client announces
// the channel's information (a changed avatar tag then forces a fresh download).

import { useEffect, useState, type CSSProperties } from "react";
import type { Channel } from "../../im/model/channel";
import { AVATAR_PLACEHOLDER, AvatarCache } from "./avatar_cache";

export interface VnAvatarProps {
  src?: string;
  channel?: Channel;
  /** Appended to the shown URL as "#" and the value. */
  random?: string | number;
  style?: CSSProperties;
  /** The page's avatar cache unless given (tests give their own). */
  cache?: AvatarCache;
}

interface Shown {
  key: string;
  url: string;
  loadedErr: boolean;
}

function explicitSource(src: string | undefined, random: string | number | undefined): string {
  if (!src || !src.trim()) return "";
  return random === undefined ? src : `${src}#${random}`;
}

export function VnAvatar({
  src,
  channel,
  random,
  style,
  cache = AvatarCache.shared,
}: VnAvatarProps) {
  const explicit = explicitSource(src, random);
  const channelID = channel?.channelID;
  const channelType = channel?.channelType;
  const key = `${explicit}|${channelID ?? ""}|${channelType ?? ""}`;
  const [shown, setShown] = useState<Shown | undefined>(undefined);

  useEffect(() => {
    if (explicit || !channel) return;
    let alive = true;
    const resolve = () => {
      void cache
        .resolve(channel, () => alive)
        .then((url) => {
          if (alive && url)
            setShown((prev) =>
              prev?.key === key && prev.url === url ? prev : { key, url, loadedErr: false },
            );
        });
    };
    resolve();
    const unwatch = cache.watchChannelInfo((changed) => {
      if (changed.isEqual(channel)) resolve();
    });
    return () => {
      alive = false;
      unwatch();
    };
    // The channel object may be rebuilt on every render; its id and type decide.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const current = shown?.key === key ? shown : undefined;
  const url = current?.url ?? (explicit || cache.initialSource(channel));
  return (
    <img
      src={url}
      alt=""
      data-loaded-err={current?.loadedErr ? "" : undefined}
      style={{ width: 40, height: 40, borderRadius: "50%", objectFit: "cover", ...style }}
      onError={() => {
        if (url !== AVATAR_PLACEHOLDER) setShown({ key, url: AVATAR_PLACEHOLDER, loadedErr: true });
      }}
    />
  );
}
