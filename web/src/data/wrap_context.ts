// What the wraps read of the application: the signed-in user, cached channel information and
// how avatars are addressed. The application core registers its own at start-up; until then
// nobody is signed in, no channel information is cached and avatars are addressed as given.
// (This module reads nothing of the IM client itself, so that a page without the chat does not
// load the client through it.)
//
// This is the data layer's one registered shared state; `registerWrapContext` gives back a
// function that puts the previous context back.

import type { ChannelInfo } from "../im/managers/channel_info";
import type { Channel } from "../im/model/channel";

export interface WrapContext {
  /** The signed-in user of the sign-in record. */
  loginUID(): string;
  channelInfo(channel: Channel): ChannelInfo | undefined;
  /** The image address of a stored path (the common data source's `getImageURL`). */
  imageURL(path: string): string;
  /** The channel's avatar tag, changed whenever its avatar changes. */
  avatarTag(channel: Channel): string;
  /** The default avatar address of a channel. */
  avatarChannel(channel: Channel): string;
}

const unregistered: WrapContext = {
  loginUID: () => "",
  channelInfo: () => undefined,
  imageURL: (path) => path,
  avatarTag: () => "",
  avatarChannel: () => "",
};

let current: WrapContext = unregistered;

export function registerWrapContext(context: WrapContext): () => void {
  const previous = current;
  current = context;
  return () => {
    if (current === context) current = previous;
  };
}

export function wrapContext(): WrapContext {
  return current;
}

/** Adds the "v" query parameter, with "&" when the address already has a query. */
export function withVersion(url: string, tag: string): string {
  return url + (url.includes("?") ? "&v=" : "?v=") + tag;
}
