// The endpoint through which "清空聊天记录" reaches the open conversation, wherever it is asked.

import { Channel } from "../../im/model/channel";
import type { EndpointManager } from "../../core/endpoint_manager";

export const CLEAR_CHANNEL_MESSAGES = "clearChannelMessages";

/** The channel of an endpoint call: a `Channel`, or `{channel}` / `{channelID, channelType}`. */
export function channelOfParam(param: unknown): Channel | undefined {
  if (param instanceof Channel) return param;
  if (typeof param !== "object" || param === null) return undefined;
  const record = param as { channel?: unknown; channelID?: unknown; channelType?: unknown };
  if (record.channel !== undefined) return channelOfParam(record.channel);
  if (typeof record.channelID === "string" && typeof record.channelType === "number")
    return new Channel(record.channelID, record.channelType);
  return undefined;
}

/**
 * Registers `handler` as the endpoint; gives its removal (only while it is still this one).
 * `always` runs first at every call, and stays the endpoint once the handler is removed: what
 * the page keeps of a channel outside its open conversation (the pending sends) is cleared
 * also while that conversation is closed.
 */
export function onClearChannelMessages(
  endpoints: Pick<EndpointManager, "setMethod" | "get" | "removeMethod">,
  handler: (channel: Channel) => void,
  always?: (channel: Channel) => void,
): () => void {
  const endpointOf = (then?: (channel: Channel) => void) => (param: unknown) => {
    const channel = channelOfParam(param);
    if (channel) {
      always?.(channel);
      then?.(channel);
    }
    return undefined;
  };
  const method = endpointOf(handler);
  endpoints.setMethod(CLEAR_CHANNEL_MESSAGES, method);
  return () => {
    if (endpoints.get(CLEAR_CHANNEL_MESSAGES)?.handler !== method) return;
    if (always) endpoints.setMethod(CLEAR_CHANNEL_MESSAGES, endpointOf());
    else endpoints.removeMethod(CLEAR_CHANNEL_MESSAGES);
  };
}
