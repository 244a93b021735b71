import { describe, expect, it, vi } from "vitest";
import { EndpointManager } from "../../core/endpoint_manager";
import { Channel } from "../../im/model/channel";
import { CLEAR_CHANNEL_MESSAGES, channelOfParam, onClearChannelMessages } from "./clear_endpoint";

describe("the clearChannelMessages endpoint", () => {
  it("reaches the open conversation with the channel however it is given, until removed", () => {
    const endpoints = new EndpointManager();
    const handler = vi.fn();
    const remove = onClearChannelMessages(endpoints, handler);
    endpoints.invoke(CLEAR_CHANNEL_MESSAGES, { channel: { channelID: "u_bob", channelType: 1 } });
    endpoints.invoke(CLEAR_CHANNEL_MESSAGES, "nonsense");
    expect(handler).toHaveBeenCalledTimes(1);
    expect((handler.mock.calls[0]?.[0] as Channel).isEqual(new Channel("u_bob", 1))).toBe(true);
    // a conversation opened since holds the endpoint; the earlier one's removal leaves it
    const later = onClearChannelMessages(endpoints, vi.fn());
    remove();
    expect(endpoints.get(CLEAR_CHANNEL_MESSAGES)).toBeDefined();
    later();
    expect(endpoints.get(CLEAR_CHANNEL_MESSAGES)).toBeUndefined();
    const channel = new Channel("g1", 2);
    expect(channelOfParam(channel)).toBe(channel);
  });

  it("clears what the page keeps of a channel also once the conversation has closed", () => {
    const endpoints = new EndpointManager();
    const handler = vi.fn();
    const always = vi.fn();
    const remove = onClearChannelMessages(endpoints, handler, always);
    endpoints.invoke(CLEAR_CHANNEL_MESSAGES, new Channel("u_bob", 1));
    expect(handler).toHaveBeenCalledTimes(1);
    expect(always).toHaveBeenCalledTimes(1);
    remove();
    endpoints.invoke(CLEAR_CHANNEL_MESSAGES, new Channel("u_bob", 1));
    endpoints.invoke(CLEAR_CHANNEL_MESSAGES, "nonsense");
    expect(handler).toHaveBeenCalledTimes(1);
    expect(always).toHaveBeenCalledTimes(2);
    expect((always.mock.calls[1]?.[0] as Channel).isEqual(new Channel("u_bob", 1))).toBe(true);
  });
});
