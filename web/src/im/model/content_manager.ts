// The registry that picks a content class for a content type: a map of factories and one
// fall-back factory, then UnknownContent.

import { isRecord, parseJSON } from "../../lib/json";
import { fail, ok, type Result } from "../../lib/result";
import { INVALID_UTF8, utf8DecodeStrict } from "../../lib/utf8";
import { isSystemMessage, MessageContentType } from "./content_type";
import {
  Card,
  CMDContent,
  JoinOrganizationContent,
  LottieSticker,
  MessageCard,
  MessageGame,
  MessageRedPacket,
  MessageRedPacketExt,
  MessageSignalContent,
  MessageSignalError,
  MessageText,
  ScreenshotContent,
  SystemContent,
} from "./contents/basic";
import {
  FileContent,
  GifContent,
  ImageContent,
  LocationContent,
  MessageFile,
  MessageGif,
  MessageImage,
  MessageLocation,
  MessageVideo,
  MessageVoice,
  VideoContent,
  VoiceContent,
} from "./contents/media";
import { MergeforwardContent } from "./contents/merge_forward";
import { UnknownContent } from "./message_content";
import { num } from "./json_fields";
import {
  installSharedContentSource,
  readContent,
  type ContentSource,
  type MessageContent,
} from "./message_content";

export type ContentFactory = (type: number) => MessageContent | undefined;

export class MessageContentManager implements ContentSource {
  private static instance: MessageContentManager | undefined;

  /**
   * The page's one registry: made with the IM client's built-in classes, to which the
   * application adds its own at start-up. `decode` reads nested contents through it when given
   * no registry.
   */
  static get shared(): MessageContentManager {
    if (!MessageContentManager.instance) {
      const manager = new MessageContentManager();
      registerBuiltinContents(manager);
      MessageContentManager.instance = manager;
    }
    return MessageContentManager.instance;
  }

  private readonly factories = new Map<number, ContentFactory>();
  private fallback: ContentFactory | undefined;

  /** Registers the factory of a type; a later registration of the same type replaces it. */
  register(type: number, factory: ContentFactory): void {
    this.factories.set(type, factory);
  }

  /** Installs the fall-back factory, asked for types without a factory of their own. */
  registerFactor(factory: ContentFactory): void {
    this.fallback = factory;
  }

  getMessageContent(type: number): MessageContent {
    return this.factories.get(type)?.(type) ?? this.fallback?.(type) ?? new UnknownContent();
  }

  /**
   * The content of a payload (UTF-8 JSON); empty bytes give an undecoded UnknownContent. Nothing
   * a peer puts in a payload makes this throw: a payload that does not read is a failure given
   * back, the loss of that one message.
   */
  decodePayload(bytes: Uint8Array): Result<MessageContent> {
    if (bytes.length === 0) return ok(new UnknownContent());
    const text = utf8DecodeStrict(bytes);
    if (text === undefined) return fail(INVALID_UTF8);
    const parsed = parseJSON(text);
    if (!parsed.ok) return fail(parsed.error);
    if (!isRecord(parsed.value)) return fail("content is not a JSON object");
    const content = this.getMessageContent(num(parsed.value, "type"));
    const read = readContent(content, parsed.value, this);
    if (!read.ok) return read;
    content.keepDecodedText(text);
    return ok(content);
  }
}

installSharedContentSource({
  getMessageContent: (type) => MessageContentManager.shared.getMessageContent(type),
});

/** The classes the IM client registers when it is created, and its fall-back. */
export function registerBuiltinContents(manager: MessageContentManager): void {
  const T = MessageContentType;
  manager.register(T.text, () => new MessageText());
  manager.register(T.image, () => new MessageImage());
  manager.register(T.gif, () => new MessageGif());
  manager.register(T.voice, () => new MessageVoice());
  manager.register(T.smallVideo, () => new MessageVideo());
  manager.register(T.location, () => new MessageLocation());
  manager.register(T.card, () => new MessageCard());
  manager.register(T.file, () => new MessageFile());
  manager.register(T.redPacket, () => new MessageRedPacket());
  manager.register(T.mergeForward, () => new MergeforwardContent());
  manager.register(T.lottieSticker, () => new LottieSticker());
  manager.register(T.lottieEmojiSticker, () => new LottieSticker());
  manager.register(T.joinOrganization, () => new JoinOrganizationContent());
  manager.register(T.screenshot, () => new ScreenshotContent());
  manager.register(T.signalError, () => new MessageSignalError());
  manager.register(T.game, () => new MessageGame());
  manager.register(T.signalMessage, () => new MessageSignalContent());
  manager.registerFactor((type) => {
    if (isSystemMessage(type)) return new SystemContent();
    if (type === T.cmd) return new CMDContent();
    return undefined;
  });
}

/** The application's classes that replace the built-in ones at start-up. */
export function registerAppContents(manager: MessageContentManager): void {
  const T = MessageContentType;
  manager.register(T.image, () => new ImageContent());
  manager.register(T.gif, () => new GifContent());
  manager.register(T.voice, () => new VoiceContent());
  manager.register(T.smallVideo, () => new VideoContent());
  manager.register(T.location, () => new LocationContent());
  manager.register(T.card, () => new Card());
  manager.register(T.file, () => new FileContent());
  manager.register(T.redPacket, () => new MessageRedPacketExt());
}
