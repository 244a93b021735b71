// What others change in the open conversation's shown messages: revokes (by the author or a
// manager of the group), edits and other message extras the service announces, and pictures whose
// files arrived. Each changed row is replaced by a copy (rows are memoised on the wrap object).

import { CMDContent } from "../../im/model/contents/basic";
import type { Channel } from "../../im/model/channel";
import type { Message, MessageExtra } from "../../im/model/message";
import { isRecord } from "../../lib/json";
import { revokeOf } from "../../services/sync/sync_manager";
import type { ChatWrap } from "./chat_wrap";
import { editQuotes, isImage, isImageOf, revoked, withExtra, withMedia } from "./live_updates";
import type { MessageWindow } from "./message_window";
import type { ConversationVMDeps, ImageDoneEvent } from "./ports";

/** What the changes need of the conversation that holds them. */
export interface RemoteChangesHost<W extends ChatWrap> {
  readonly channel: Channel;
  /** The local conversation id that image arrivals name. */
  readonly conversationId: string;
  readonly window: MessageWindow<W>;
  /** Puts `copy` where `old` is, in the window and as the last message. */
  replace(old: W, copy: W): void;
  notify(): void;
}

export type RemoteChangesDeps<W extends ChatWrap> = Pick<
  ConversationVMDeps<W>,
  "im" | "images" | "logger"
>;

export class RemoteChanges<W extends ChatWrap> {
  constructor(
    private readonly host: RemoteChangesHost<W>,
    private readonly deps: RemoteChangesDeps<W>,
  ) {}

  /** A command: a revoke here, or the announcement of new extras of this channel's messages. */
  onCommand(message: Message): void {
    const content = message.content;
    if (!(content instanceof CMDContent)) return;
    const { channel } = this.host;
    const revoke = revokeOf(message);
    if (revoke) {
      if (message.channel.isEqual(channel)) this.applyRevoke(revoke.messageID, revoke.revoker);
      return;
    }
    if (content.cmd !== "syncMessageExtra") return;
    const param = isRecord(content.param) ? content.param : {};
    const channelID = param.channel_id;
    const channelType = param.channel_type;
    if (
      (channelID !== undefined && channelID !== channel.channelID) ||
      (channelType !== undefined && Number(channelType) !== channel.channelType)
    )
      return;
    this.deps.im
      .syncMessageExtras(channel, this.host.window.maxExtraVersion())
      .then((extras) => {
        if (extras.ok) this.applyExtras(extras.value);
        else this.deps.logger.warn("[ConversationVM] syncMessageExtra", extras.error);
      })
      .catch((error: unknown) => this.deps.logger.warn("[ConversationVM] syncMessageExtra", error));
  }

  /** New extras: the rows they name, and the replies that quote an edited message. */
  applyExtras(extras: MessageExtra[]): void {
    editQuotes(this.host.window.shown, extras);
    for (const extra of extras) {
      const wrap = this.host.window.byMessageID(extra.messageID);
      if (wrap) this.host.replace(wrap, withExtra(wrap, extra));
    }
    this.host.notify();
  }

  /** A picture's files arrived: its row shows them. */
  onImageDone(event: ImageDoneEvent): void {
    if (event.conversationId !== this.host.conversationId) return;
    const wrap = this.host.window.shown.find((w) => isImageOf(w, event));
    if (!wrap) return;
    this.host.replace(wrap, withMedia(wrap, event));
    this.host.notify();
  }

  /**
   * The revoker is who sent the command: the author, or a manager of the group. The sync
   * manager keeps the revoke in the store.
   */
  private applyRevoke(messageID: string, revoker: string): void {
    const wrap = this.host.window.byMessageID(messageID);
    if (!wrap) return;
    if (isImage(wrap))
      this.deps.images.deleteChannelImages(this.host.channel.channelID, wrap.messageSeq);
    this.host.replace(wrap, revoked(wrap, revoker));
    this.host.notify();
  }
}
