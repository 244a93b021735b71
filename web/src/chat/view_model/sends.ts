// The open conversation's own sends: a message handed to the IM client (pictures join the
// viewer's list at once, the send queue holds it until it is confirmed), merged forwards of the
// checked messages, and the acknowledgements and failed uploads that settle a send's row.
// The conversation view-model owns the window; this only finds and replaces the rows of sends.

import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { MergeforwardContent } from "../../im/model/contents/merge_forward";
import { ImageContent, MessageImage } from "../../im/model/contents/media";
import type { Message } from "../../im/model/message";
import type { MessageContent } from "../../im/model/message_content";
import { MessageStatus } from "../../im/model/message_status";
import type { SendackPacket } from "../../im/proto/packets";
import { Setting } from "../../im/proto/setting";
import { TaskStatus } from "../../im/chat/task";
import type { ChatWrap } from "./chat_wrap";
import { acknowledged, ackSucceeded, failed, receiptEnabledFor, toSendAck } from "./live_updates";
import type { MessageWindow } from "./message_window";
import type { ConversationVMDeps } from "./ports";

/** What the sends need of the conversation that holds them. */
export interface SendsHost<W extends ChatWrap> {
  readonly channel: Channel;
  readonly window: MessageWindow<W>;
  /** Takes the wrap as the conversation's last message when it is newer. */
  updateLastMessage(wrap: W): void;
  /** Puts `copy` where `old` is, in the window and as the last message. */
  replace(old: W, copy: W): void;
  notify(): void;
}

export type SendsDeps<W extends ChatWrap> = Pick<
  ConversationVMDeps<W>,
  "im" | "images" | "wrap" | "sendQueue" | "timers"
>;

export class ConversationSends<W extends ChatWrap> {
  constructor(
    private readonly host: SendsHost<W>,
    private readonly deps: SendsDeps<W>,
  ) {}

  /** The channel's unconfirmed sends of the last 600 s. */
  pending(): W[] {
    return this.deps.sendQueue.pending(this.host.channel, this.deps.timers.now());
  }

  async send(content: MessageContent, channel: Channel): Promise<Message> {
    const { im, images, sendQueue, wrap } = this.deps;
    const setting = new Setting();
    setting.receiptEnabled = receiptEnabledFor(im.getChannelInfo(channel));
    const message = await im.send(content, channel, setting);
    if (content instanceof MessageImage) {
      const url =
        content instanceof ImageContent && content.previewData ? content.previewData : content.url;
      images.addImage({
        url,
        width: content.width || 0,
        height: content.height || 0,
        channelId: channel.channelID,
        clientMsgNo: message.clientMsgNo,
      });
    }
    // an acknowledgement that came before the send's answer has settled it already
    if (message.status !== MessageStatus.Normal) sendQueue.add(channel, wrap(message));
    return message;
  }

  /** Forwards `checked` to each target as one merged message. */
  async mergeForward(checked: readonly W[], targets: readonly Channel[]): Promise<void> {
    const users = checked.map((w) => ({
      uid: w.fromUID,
      name: this.deps.im.getChannelInfo(new Channel(w.fromUID, ChannelTypePerson))?.title ?? "",
    }));
    for (const target of targets) {
      const content = new MergeforwardContent(
        this.host.channel.channelType,
        users,
        checked.map((w) => w.message),
      );
      await this.send(content, target);
    }
  }

  /** An acknowledgement: the signed-in user's own send here that it names is settled. */
  onAck(packet: SendackPacket): void {
    const { sendQueue } = this.deps;
    const ack = toSendAck(packet);
    const wrap = this.host.window.unconfirmedSend(ack.clientSeq, this.host.channel);
    if (wrap) {
      const copy = acknowledged(wrap, ack);
      if (ackSucceeded(ack)) {
        this.host.updateLastMessage(wrap);
        sendQueue.remove(wrap.message.channel, wrap.clientMsgNo);
      } else {
        const entry = sendQueue.find(wrap.message.channel, wrap.clientMsgNo);
        if (entry) {
          entry.reasonCode = ack.reasonCode;
          entry.order = wrap.order;
        }
      }
      this.host.replace(wrap, copy);
    }
    this.host.notify();
  }

  /** A task's end: a failed upload marks its message failed. */
  onTask(task: { id: string; status: number }): void {
    if (task.status !== TaskStatus.fail) return;
    const wrap = this.host.window.byClientMsgNo(task.id);
    if (!wrap) return;
    this.host.replace(wrap, failed(wrap));
    this.host.notify();
  }
}
