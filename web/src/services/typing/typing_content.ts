// The content of the typing pseudo-message shown at the end of the open conversation; known only
// inside the front end, never sent.

import { MessageContentTypeConst } from "../../im/model/content_type";
import { MessageContent } from "../../im/model/message_content";

export class TypingContent extends MessageContent {
  constructor(
    public fromUID = "",
    public fromName = "",
  ) {
    super();
  }

  protected override fixedType(): number {
    return MessageContentTypeConst.typing;
  }
}
