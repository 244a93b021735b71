// Several messages forwarded together as one.

import { isRecord } from "../../../lib/json";
import { MessageContentType } from "../content_type";
import { id, idValue, num, str, type JSONObject } from "../json_fields";
import { Message } from "../message";
import {
  contentJSON,
  decodeNestedContent,
  MessageContent,
  UnknownContent,
  type ContentSource,
} from "../message_content";

export interface MergeUser {
  uid: string;
  name: string;
}

export class MergeforwardContent extends MessageContent {
  constructor(
    public channelType = 0,
    public users: MergeUser[] = [],
    public msgs: Message[] = [],
  ) {
    super();
  }

  protected override fixedType(): number {
    return MessageContentType.mergeForward;
  }

  override get conversationDigest(): string {
    return "[合并转发]";
  }

  override encodeJSON(): JSONObject {
    return {
      channel_type: this.channelType,
      users: this.users.map((u) => ({ uid: u.uid, name: u.name })),
      msgs: this.msgs.map((m) => {
        const entry: JSONObject = {
          message_id: idValue(m.messageID),
          from_uid: m.fromUID ?? "",
          timestamp: m.timestamp,
        };
        // a message composed here was never decoded: its record is the content's own JSON
        entry.payload = m.content.contentObj ?? contentJSON(m.content);
        return entry;
      }),
    };
  }

  override decodeJSON(obj: JSONObject, source?: ContentSource): void {
    this.channelType = num(obj, "channel_type");
    const users = Array.isArray(obj.users) ? obj.users : [];
    this.users = users.filter(isRecord).map((u) => ({ uid: str(u, "uid"), name: str(u, "name") }));
    const msgs = Array.isArray(obj.msgs) ? obj.msgs : [];
    this.msgs = msgs.filter(isRecord).map((entry) => {
      const message = new Message();
      message.messageID = id(entry, "message_id");
      message.timestamp = num(entry, "timestamp");
      message.fromUID = str(entry, "from_uid");
      const payload = entry.payload;
      if (isRecord(payload) && source) {
        // the object is kept, so that forwarding this message again carries its payload
        message.content = decodeNestedContent(payload, source, "own");
      } else if (isRecord(payload)) {
        const content = new UnknownContent();
        content.decodeJSON(payload);
        content.contentObj = payload;
        message.content = content;
      } else {
        message.content = new UnknownContent();
      }
      return message;
    });
  }
}
