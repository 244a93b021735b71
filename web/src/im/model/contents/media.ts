// Media contents: the IM client's built-in classes and the application's classes that replace
// them at start-up (their JSON forms differ).

import { MessageContentType } from "../content_type";
import { has, num, str, type JSONObject } from "../json_fields";
import { MediaMessageContent, MessageContent } from "../message_content";

export class MessageImage extends MediaMessageContent {
  width = 0;
  height = 0;
  full = "";
  thumbnail = "";

  protected override fixedType(): number {
    return MessageContentType.image;
  }

  override get conversationDigest(): string {
    return "[图片]";
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { width: this.width, height: this.height, url: this.url };
    if (this.full) obj.full = this.full;
    if (this.thumbnail) obj.thumbnail = this.thumbnail;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.width = num(obj, "width");
    this.height = num(obj, "height");
    this.url = str(obj, "url");
    this.full = str(obj, "full");
    this.thumbnail = str(obj, "thumbnail");
  }
}

/** The application's image: a file to upload, with preview data shown locally, never sent. */
export class ImageContent extends MessageImage {
  previewData: string;

  constructor(file?: Blob, previewData = "", width = 0, height = 0) {
    super();
    this.file = file;
    this.previewData = previewData;
    this.width = width;
    this.height = height;
  }
}

export class MessageGif extends MediaMessageContent {
  width = 0;
  height = 0;

  protected override fixedType(): number {
    return MessageContentType.gif;
  }

  override get conversationDigest(): string {
    return "[GIF]";
  }

  override encodeJSON(): JSONObject {
    return { width: this.width, height: this.height, url: this.url };
  }

  override decodeJSON(obj: JSONObject): void {
    this.width = num(obj, "width");
    this.height = num(obj, "height");
    this.url = str(obj, "url");
  }
}

export class GifContent extends MessageGif {
  override get conversationDigest(): string {
    return "[动图]";
  }
}

/** The extension of an address: the text after the last "." of the part before "?". */
function urlExtension(url: string): string {
  const path = url.split("?")[0] ?? "";
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.substring(dot + 1);
}

export class MessageVoice extends MediaMessageContent {
  duration = 0;
  waveform = "";
  format = "";

  protected override fixedType(): number {
    return MessageContentType.voice;
  }

  override get conversationDigest(): string {
    return "[语音]";
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { url: this.url, duration: this.duration, waveform: this.waveform };
    if (this.format) obj.format = this.format;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.url = str(obj, "url");
    this.duration = num(obj, "duration");
    this.waveform = str(obj, "waveform");
    this.format = has(obj, "format") ? str(obj, "format") : urlExtension(this.url);
  }
}

/** The application's voice message. */
export class VoiceContent extends MediaMessageContent {
  /** Length in seconds. */
  timeTrad = 0;
  waveform = "";

  protected override fixedType(): number {
    return MessageContentType.voice;
  }

  override get conversationDigest(): string {
    return "[语音]";
  }

  /** The key the length was read under, written back under the same key. */
  private lengthKey = "timeTrad";

  /** Writes back what it read, so that a forwarded voice message keeps its clip. */
  override encodeJSON(): JSONObject {
    const obj: JSONObject = { url: this.url, [this.lengthKey]: this.timeTrad };
    if (this.waveform) obj.waveform = this.waveform;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.url = str(obj, "url");
    const key = ["timeTrad", "second", "duration"].find((k) => has(obj, k));
    this.timeTrad = key ? num(obj, key) : 0;
    this.lengthKey = key ?? "timeTrad";
    this.waveform = str(obj, "waveform");
  }
}

export class MessageVideo extends MediaMessageContent {
  duration = 0;
  width = 0;
  height = 0;
  cover = "";
  size = 0;

  protected override fixedType(): number {
    return MessageContentType.smallVideo;
  }

  override get conversationDigest(): string {
    return "[视频]";
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = {
      url: this.url,
      duration: this.duration,
      width: this.width,
      height: this.height,
    };
    if (this.cover) obj.cover = this.cover;
    if (this.size) obj.size = this.size;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.url = str(obj, "url");
    this.duration = num(obj, "duration");
    this.width = num(obj, "width");
    this.height = num(obj, "height");
    this.cover = str(obj, "cover");
    this.size = num(obj, "size");
  }
}

export class VideoContent extends MessageContent {
  url = "";
  cover = "";
  size = 0;
  width = 0;
  height = 0;
  second = 0;

  protected override fixedType(): number {
    return MessageContentType.smallVideo;
  }

  override get conversationDigest(): string {
    return "[小视频]";
  }

  override encodeJSON(): JSONObject {
    return {
      url: this.url,
      cover: this.cover,
      size: this.size,
      width: this.width,
      height: this.height,
      second: this.second,
    };
  }

  override decodeJSON(obj: JSONObject): void {
    this.url = str(obj, "url");
    this.cover = str(obj, "cover");
    this.size = num(obj, "size");
    this.width = num(obj, "width");
    this.height = num(obj, "height");
    this.second = num(obj, "second");
  }
}

export class MessageLocation extends MessageContent {
  latitude = 0;
  longitude = 0;
  title = "";
  address = "";
  cover = "";
  zoom = 0;

  protected override fixedType(): number {
    return MessageContentType.location;
  }

  override get conversationDigest(): string {
    return "[位置]";
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { latitude: this.latitude, longitude: this.longitude };
    if (this.title) obj.title = this.title;
    if (this.address) obj.address = this.address;
    if (this.cover) obj.cover = this.cover;
    if (this.zoom) obj.zoom = this.zoom;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.latitude = num(obj, "latitude");
    this.longitude = num(obj, "longitude");
    this.title = str(obj, "title");
    this.address = str(obj, "address");
    this.cover = str(obj, "cover");
    this.zoom = num(obj, "zoom");
  }
}

/** The application's location. */
export class LocationContent extends MessageContent {
  lng = 0;
  lat = 0;
  title = "";
  address = "";
  img = "";

  protected override fixedType(): number {
    return MessageContentType.location;
  }

  override get conversationDigest(): string {
    return "[位置]";
  }

  /** Writes back what it read, so that a forwarded location keeps its place. */
  override encodeJSON(): JSONObject {
    const obj: JSONObject = { lng: this.lng, lat: this.lat };
    if (this.title) obj.title = this.title;
    if (this.address) obj.address = this.address;
    if (this.img) obj.img = this.img;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.lng = num(obj, "lng");
    this.lat = num(obj, "lat");
    this.title = str(obj, "title");
    this.address = str(obj, "address");
    this.img = str(obj, "img");
  }
}

export class MessageFile extends MediaMessageContent {
  name = "";
  size = 0;
  extension = "";

  protected override fixedType(): number {
    return MessageContentType.file;
  }

  override get conversationDigest(): string {
    return "[文件] " + this.name;
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { url: this.url };
    if (this.name) obj.name = this.name;
    if (this.size) obj.size = this.size;
    if (this.extension) obj.extension = this.extension;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.url = str(obj, "url");
    this.name = str(obj, "name");
    this.size = num(obj, "size");
    this.extension = str(obj, "extension");
  }
}

/**
 * The application's file message: size, name and extension come from the chosen file (the
 * extension is the name's text from its last "." on, lower-cased, as the upload names it).
 */
export class FileContent extends MediaMessageContent {
  name = "";
  size = 0;
  extension = "";

  constructor(file?: File) {
    super();
    if (file) {
      this.file = file;
      this.name = file.name;
      this.size = file.size;
      const dot = file.name.lastIndexOf(".");
      this.extension = dot < 0 ? "" : file.name.substring(dot).toLowerCase();
    }
  }

  protected override fixedType(): number {
    return MessageContentType.file;
  }

  override get conversationDigest(): string {
    return "[文件]";
  }

  override encodeJSON(): JSONObject {
    return { size: this.size, name: this.name, url: this.remoteUrl };
  }

  override decodeJSON(obj: JSONObject): void {
    this.size = num(obj, "size");
    this.name = str(obj, "name");
    this.url = str(obj, "url");
  }
}
