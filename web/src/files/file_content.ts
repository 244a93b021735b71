// A file message (content type 8): its name, size in bytes and the uploaded file's address.
// Made from a local file for sending, it also holds the file and its extension, which the
// upload task uses to name the upload.

import { MessageContentType } from "../im/model/content_type";
import { num, str, type JSONObject } from "../im/model/json_fields";
import { MediaMessageContent } from "../im/model/message_content";
import { extensionOf } from "./file_types";

export class FileContent extends MediaMessageContent {
  size = 0;
  name = "";
  /** The text from the last "." of the name on, lower-cased ("" without a "."). */
  extension = "";

  constructor(file?: File) {
    super();
    if (!file) return;
    this.file = file;
    this.name = file.name;
    this.size = file.size;
    this.extension = extensionOf(file.name);
  }

  protected override fixedType(): number {
    return MessageContentType.file;
  }

  override get conversationDigest(): string {
    return "[文件]";
  }

  override encodeJSON(): JSONObject {
    return { size: this.size, name: this.name, url: this.url };
  }

  override decodeJSON(obj: JSONObject): void {
    this.size = num(obj, "size");
    this.name = str(obj, "name");
    this.url = str(obj, "url");
  }
}
