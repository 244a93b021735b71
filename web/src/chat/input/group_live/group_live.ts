// The group chat's live button: the group record's stream address, kept current while the chat
// is open, and opening the live window on it.

import type { ChannelInfo } from "../../../im/managers/channel_info";
import type { Channel } from "../../../im/model/channel";
import { wellFormed } from "../../../lib/utf8";

export const LIVE_BUTTON_TITLE = "观看直播";
const DEFAULT_TITLE = "直播";

/** The record's `video_url`, trimmed; empty when absent or not text. */
export function videoUrlOf(record: unknown): string {
  if (!record || typeof record !== "object") return "";
  const url = (record as { video_url?: unknown }).video_url;
  return typeof url === "string" ? url.trim() : "";
}

/** The window's title: the group's display name, else its title, else "直播". */
export function liveTitle(info: ChannelInfo | undefined): string {
  const display = info?.orgData.displayName;
  if (typeof display === "string" && display) return display;
  return info?.title || DEFAULT_TITLE;
}

/**
 * The query the live window's route carries (a lone surrogate, such as a group name cut inside
 * an emoji holds, written as U+FFFD).
 */
export function liveQuery(url: string, title: string): string {
  return `url=${encodeURIComponent(wellFormed(url))}&title=${encodeURIComponent(wellFormed(title))}`;
}

export interface GroupLivePort {
  /** GET groups/{channelID} through the REST client. */
  groupRecord(channelID: string): Promise<unknown>;
  /** Calls `listener` with every channel information the channel manager reports. */
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
}

/**
 * Follows one group's stream address: loaded at once and again on every change of the group's
 * information. An answer that arrives after a newer load started, or after `close`, is dropped.
 */
export function watchGroupLive(
  channel: Channel,
  port: GroupLivePort,
  onAddress: (url: string) => void,
): () => void {
  let closed = false;
  let latest = 0;
  const load = () => {
    const ticket = ++latest;
    port.groupRecord(channel.channelID).then(
      (record) => {
        if (!closed && ticket === latest) onAddress(videoUrlOf(record));
      },
      () => {
        if (!closed && ticket === latest) onAddress("");
      },
    );
  };
  const stop = port.onChannelInfo((info) => {
    if (
      info.channel.channelID === channel.channelID &&
      info.channel.channelType === channel.channelType
    ) {
      load();
    }
  });
  load();
  return () => {
    closed = true;
    stop();
  };
}

export interface LiveOpener {
  desktop: boolean;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  openBrowserWindow(url: string, features: string): void;
  logError(text: string, error: unknown): void;
}

/** Opens (or reuses) the live window on `url`. */
export async function openLiveWindow(
  url: string,
  title: string,
  opener: LiveOpener,
): Promise<void> {
  const query = liveQuery(url, title);
  if (!opener.desktop) {
    opener.openBrowserWindow(`#/live?${query}`, "width=980,height=640");
    return;
  }
  try {
    await opener.invoke("open_live_window", { query, title });
  } catch (error) {
    opener.logError("打开直播窗口失败:", error);
  }
}
