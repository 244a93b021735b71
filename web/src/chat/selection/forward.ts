// Forwarding: each message goes to every chosen channel before the next message, as a fresh
// content of the same type and fields (a forwarded text does not mention or quote anyone again).

import type { MessageWrap } from "../../data/message_wrap";
import { MessageContentManager } from "../../im/model/content_manager";
import type { Channel } from "../../im/model/channel";
import { contentJSON, type MessageContent } from "../../im/model/message_content";
import { errorText } from "../../ui/error_text";

export type SendTo = (content: MessageContent, channel: Channel) => Promise<unknown>;

/** A copy of the content as it would be sent anew: its own fields, no mention, no reply. */
export function forwardedContent(
  content: MessageContent,
  registry: MessageContentManager = MessageContentManager.shared,
): MessageContent {
  // the same class as the original: the application's classes differ from the registry's
  const Same = content.constructor as new () => MessageContent;
  const copy = new Same();
  copy.decodeObject(contentJSON(content), registry);
  copy.mention = undefined;
  copy.reply = undefined;
  return copy;
}

/** Sends in order and stops at the first failure, whose text it gives. */
export async function forwardMessages(
  messages: readonly MessageWrap[],
  channels: readonly Channel[],
  send: SendTo,
): Promise<string | undefined> {
  for (const message of messages) {
    for (const channel of channels) {
      try {
        await send(forwardedContent(message.content), channel);
      } catch (error) {
        return errorText(error, "转发失败");
      }
    }
  }
  return undefined;
}

export interface ForwardDeps {
  pick(): Promise<Channel[]>;
  send: SendTo;
  toast(text: string): void;
}

/**
 * Picks the targets and forwards; true when something was forwarded. Nothing chosen or a
 * failure gives false (a failure is toasted with its text).
 */
export async function forwardWithPicker(
  messages: readonly MessageWrap[],
  deps: ForwardDeps,
): Promise<boolean> {
  const channels = await deps.pick();
  if (channels.length === 0 || messages.length === 0) return false;
  const failure = await forwardMessages(messages, channels, deps.send);
  if (failure !== undefined) {
    deps.toast(failure);
    return false;
  }
  return true;
}
