import { MessageContent } from "../message_content";
import type { JSONObject } from "../json_fields";
import { num } from "../json_fields";

/** A content whose type this client does not know; the received type is kept. */
export class UnknownContent extends MessageContent {
  realContentType = 0;

  protected override fixedType(): number {
    return 0;
  }

  override get conversationDigest(): string {
    return "[未知消息]";
  }

  override decodeJSON(obj: JSONObject): void {
    this.realContentType = num(obj, "type");
  }
}

/** Registered for the types the front end lists as not supported here. */
export class UnsupportContent extends MessageContent {
  override get conversationDigest(): string {
    return "[收到一条网页版暂不支持的消息类型，请在手机上查看]";
  }
}
