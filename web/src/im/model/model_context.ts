// Who the model speaks for: the signed-in user and the names the application shows.
//
// This is the model's one registered shared state. The IM client registers its configuration
// here when it is created (and again whenever it is replaced); the fields the model derives
// from the session read it at the moment they are asked:
//   - `Message.send`: the message's sender is `selfUid()`;
//   - the screenshot notice's `conversationDigest`: "你" for `selfUid()`, else `displayName`.
// Until something is registered (and in tests that register nothing) the default knows nobody:
// no user is signed in and no name is known. Registering returns a function that puts the
// previous context back; nothing else changes this state.

import type { Channel } from "./channel";

export interface ModelContext {
  /** The signed-in user's id; empty when nobody is signed in. */
  selfUid(): string;
  /**
   * The name shown for a user: from the user's channel information, or their name inside
   * `channel` when one is given; undefined when it is not known (yet).
   */
  displayName(uid: string, channel?: Channel): string | undefined;
}

/** The context of a page where nobody is signed in. */
export const nobodyContext: ModelContext = {
  selfUid: () => "",
  displayName: () => undefined,
};

let current: ModelContext = nobodyContext;

/** Makes `context` the one the model reads; the returned function restores the previous one. */
export function registerModelContext(context: ModelContext): () => void {
  const previous = current;
  current = context;
  return () => {
    if (current === context) current = previous;
  };
}

/** The registered context (the default knows nobody). */
export function modelContext(): ModelContext {
  return current;
}
