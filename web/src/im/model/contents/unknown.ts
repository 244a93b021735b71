import { MessageContent } from "../message_content";

// kept beside the base, which reads too-deeply nested contents as unknown ones
export { UnknownContent } from "../message_content";

/** Registered for the types the front end lists as not supported here. */
export class UnsupportContent extends MessageContent {
  override get conversationDigest(): string {
    return "[收到一条网页版暂不支持的消息类型，请在手机上查看]";
  }
}
