// Contents without media: text, card, red envelope, stickers, commands, games, invitations,
// screenshots and the signal layer's placeholders.

import { MessageContentType } from "../content_type";
import { has, str, type JSONObject } from "../json_fields";
import { MessageContent } from "../message_content";
import { modelContext } from "../model_context";

export class MessageText extends MessageContent {
  content: string;
  format = "";

  constructor(text = "") {
    super();
    this.content = text;
  }

  protected override fixedType(): number {
    return MessageContentType.text;
  }

  override get conversationDigest(): string {
    return this.content;
  }

  override encodeJSON(): JSONObject {
    return { content: this.content, format: this.format };
  }

  override decodeJSON(obj: JSONObject): void {
    this.content = str(obj, "content");
    this.format = str(obj, "format");
  }
}

/** The IM client's business card. */
export class MessageCard extends MessageContent {
  uid = "";
  name = "";
  avatar = "";
  vercode = "";

  protected override fixedType(): number {
    return MessageContentType.card;
  }

  override get conversationDigest(): string {
    return "[名片] " + this.name;
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { uid: this.uid, name: this.name, avatar: this.avatar };
    if (this.vercode) obj.vercode = this.vercode;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.uid = str(obj, "uid");
    this.name = str(obj, "name");
    this.avatar = str(obj, "avatar");
    this.vercode = str(obj, "vercode");
  }
}

/** The application's business card. */
export class Card extends MessageCard {
  override get conversationDigest(): string {
    return "[名片]";
  }
}

export class MessageRedPacket extends MessageContent {
  constructor(
    public redpacketNo = "",
    public blessing = "",
  ) {
    super();
  }

  protected override fixedType(): number {
    return MessageContentType.redPacket;
  }

  override get conversationDigest(): string {
    return "[红包]";
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { redpacket_no: this.redpacketNo };
    if (this.blessing) obj.blessing = this.blessing;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.redpacketNo = str(obj, "redpacket_no");
    this.blessing = str(obj, "blessing");
  }
}

/** The wallet's red envelope: also reads the older `red_packet_id` and `description`. */
export class MessageRedPacketExt extends MessageRedPacket {
  override decodeJSON(obj: JSONObject): void {
    this.redpacketNo = has(obj, "redpacket_no")
      ? str(obj, "redpacket_no")
      : str(obj, "red_packet_id");
    this.blessing = has(obj, "blessing") ? str(obj, "blessing") : str(obj, "description");
  }
}

/** Lottie stickers; a received emoji sticker (13) is held and sent again as type 12. */
export class LottieSticker extends MessageContent {
  url = "";
  category = "";
  placeholder = "";
  format = "";

  protected override fixedType(): number {
    return MessageContentType.lottieSticker;
  }

  override get conversationDigest(): string {
    return "[贴图]";
  }

  override encodeJSON(): JSONObject {
    return {
      url: this.url,
      category: this.category,
      placeholder: this.placeholder,
      format: this.format,
    };
  }

  override decodeJSON(obj: JSONObject): void {
    this.url = str(obj, "url");
    this.category = str(obj, "category");
    this.placeholder = str(obj, "placeholder");
    this.format = str(obj, "format");
  }
}

export class JoinOrganizationContent extends MessageContent {
  code = "";
  inviter = "";
  inviterName = "";
  orgId = "";
  orgName = "";

  protected override fixedType(): number {
    return MessageContentType.joinOrganization;
  }

  override get conversationDigest(): string {
    return "[邀请加入组织]";
  }

  override decodeJSON(obj: JSONObject): void {
    this.code = str(obj, "code");
    this.inviter = str(obj, "inviter");
    this.inviterName = str(obj, "inviter_name");
    this.orgId = str(obj, "org_id");
    this.orgName = str(obj, "org_name");
  }
}

/** What the screenshot digest needs to name the user who took it. */
export interface ScreenshotDigestContext {
  /** The signed-in user's id. */
  loginUID: string;
  /** The display name of the taker's channel information, when known. */
  takerDisplayName?: string;
  /** The title of the conversation's channel. */
  channelTitle?: string;
}

export class ScreenshotContent extends MessageContent {
  fromUID = "";
  fromName = "";

  protected override fixedType(): number {
    return MessageContentType.screenshot;
  }

  /** "你", else the taker's display name, else `from_name`, else the channel title, else "对方". */
  digestFor(ctx: ScreenshotDigestContext): string {
    let taker: string;
    if (this.fromUID && this.fromUID === ctx.loginUID) taker = "你";
    else taker = ctx.takerDisplayName || this.fromName || ctx.channelTitle || "";
    return (taker || "对方") + "在聊天中截屏了";
  }

  /** The digest as the signed-in user sees it, with the names the application knows. */
  override get conversationDigest(): string {
    const context = modelContext();
    return this.digestFor({
      loginUID: context.selfUid(),
      takerDisplayName: this.fromUID ? context.displayName(this.fromUID) : undefined,
    });
  }

  override decodeJSON(obj: JSONObject): void {
    this.fromUID = str(obj, "from_uid");
    this.fromName = str(obj, "from_name");
  }
}

/** Content that could not be decrypted by the signal layer: its raw bytes as Base64. */
export class MessageSignalError extends MessageContent {
  data = "";

  protected override fixedType(): number {
    return MessageContentType.signalError;
  }

  override get conversationDigest(): string {
    return "[解密失败]";
  }

  override encodeJSON(): JSONObject {
    return { data: this.data };
  }

  override decodeJSON(obj: JSONObject): void {
    this.data = str(obj, "data");
  }
}

export class MessageSignalContent extends MessageContent {
  protected override fixedType(): number {
    return MessageContentType.signalMessage;
  }
}

/** Command messages: routed to the command listeners, never shown. */
export class CMDContent extends MessageContent {
  cmd = "";
  param: unknown;
  sign = "";

  protected override fixedType(): number {
    return MessageContentType.cmd;
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { cmd: this.cmd };
    if (this.param !== undefined) obj.param = this.param;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.cmd = str(obj, "cmd");
    this.param = obj.param;
    this.sign = str(obj, "sign");
  }
}

export class MessageGame extends MessageContent {
  action = "";
  data: unknown;
  extra: unknown;
  schemaVersion = 0;

  protected override fixedType(): number {
    return MessageContentType.game;
  }

  override get conversationDigest(): string {
    return "[游戏消息] " + this.action;
  }

  override encodeJSON(): JSONObject {
    const obj: JSONObject = { action: this.action };
    if (this.data !== undefined) obj.data = this.data;
    if (this.extra !== undefined && this.extra !== null) obj.extra = this.extra;
    if (this.schemaVersion > 0) obj.schema_version = this.schemaVersion;
    return obj;
  }

  override decodeJSON(obj: JSONObject): void {
    this.action = str(obj, "action");
    this.data = obj.data;
    this.extra = obj.extra;
    const v = obj.schema_version;
    this.schemaVersion = typeof v === "number" ? v : 0;
  }
}

/** System messages (types 1000 to 2000): a text with placeholders filled from `extra`. */
export class SystemContent extends MessageContent {
  content = "";
  extra: unknown[] = [];

  get displayText(): string {
    let text = this.content;
    this.extra.forEach((entry, i) => {
      const name = entry && typeof entry === "object" ? str(entry as JSONObject, "name") : "";
      text = text.replace(`{${i}}`, () => name);
    });
    return text;
  }

  override get conversationDigest(): string {
    return this.displayText;
  }

  override decodeJSON(obj: JSONObject): void {
    this.content = str(obj, "content");
    this.extra = Array.isArray(obj.extra) ? obj.extra : [];
  }
}
