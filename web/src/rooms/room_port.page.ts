// The page's services as the rooms read them: the signed-in user, the IM client's messages, commands,
// channel information and sends, the toasts. Tests put a fake in place.

import { dataLayer } from "../core/data_source_module";
import { RUZoz } from "../core/ruzoz";
import { REDAD } from "../im/client";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Channel, ChannelTypeLive, ChannelTypePerson } from "../im/model/channel";
import { MessageText } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import type { SendackPacket } from "../im/proto/packets";
import { showToast } from "../ui/toast";
import { roomFirstLoad } from "./room_channel";
import { currentWindow, hasNativeBridge } from "../native";

export type Unlisten = () => void;

export interface RoomPort {
  selfUid(): string;
  selfName(): string | undefined;
  onMessage(listener: (message: Message) => void): Unlisten;
  onCommand(listener: (message: Message) => void): Unlisten;
  onChannelInfo(listener: () => void): Unlisten;
  onSendAck(
    listener: (ack: {
      clientSeq: number;
      messageID: string;
      messageSeq: number;
      reasonCode: number;
    }) => void,
  ): Unlisten;
  personTitle(uid: string): string | undefined;
  hasPersonInfo(uid: string): boolean;
  fetchPersonInfo(uid: string): void;
  /** Sends a text; gives the message sent (its client number). */
  sendText(roomId: string, text: string): Promise<{ clientMsgNo: string } | undefined>;
  /**
   * The room channel's newest `limit` messages, oldest first: from the store when it holds the
   * channel, else from the server. `onNewer` gets the newest messages a catch-up with the server
   * then finds after the stored ones (what came while the user was away), with `leftOut` true
   * when more came than it fetched: the messages between the stored ones and these are missing.
   */
  firstPage(
    roomId: string,
    limit: number,
    onNewer: (messages: Message[], leftOut: boolean) => void,
  ): Promise<Message[]>;
  toast(type: "error" | "warning" | "success", text: string): void;
  /** In the desktop program: runs `handler` to its end before the window closes. */
  onWindowClose(handler: () => Promise<void>): Unlisten;
}

const personChannel = (uid: string) => new Channel(uid, ChannelTypePerson);

export const pageRoomPort: RoomPort = {
  selfUid: () => RUZoz.loginInfo.uid ?? "",
  selfName: () => RUZoz.loginInfo.name || undefined,
  onMessage(listener) {
    const chat = REDAD.shared().chatManager;
    chat.addMessageListener(listener);
    return () => chat.removeMessageListener(listener);
  },
  onCommand(listener) {
    const chat = REDAD.shared().chatManager;
    chat.addCMDListener(listener);
    return () => chat.removeCMDListener(listener);
  },
  onChannelInfo(listener) {
    const channels = REDAD.shared().channelManager;
    const on = (_: ChannelInfo) => listener();
    channels.addListener(on);
    return () => channels.removeListener(on);
  },
  onSendAck(listener) {
    const chat = REDAD.shared().chatManager;
    const on = (ack: SendackPacket) =>
      listener({
        clientSeq: ack.clientSeq,
        messageID: ack.messageID.toFixed(),
        messageSeq: ack.messageSeq,
        reasonCode: ack.reasonCode,
      });
    chat.addMessageStatusListener(on);
    return () => chat.removeMessageStatusListener(on);
  },
  personTitle: (uid) =>
    REDAD.shared().channelManager.getChannelInfo(personChannel(uid))?.title || undefined,
  hasPersonInfo: (uid) => !!REDAD.shared().channelManager.getChannelInfo(personChannel(uid)),
  fetchPersonInfo: (uid) => void REDAD.shared().channelManager.fetchChannelInfo(personChannel(uid)),
  sendText: (roomId, text) =>
    REDAD.shared().chatManager.send(new MessageText(text), new Channel(roomId, ChannelTypeLive)),
  async firstPage(roomId, limit, onNewer) {
    const page = await dataLayer().conversationProvider.syncMessagesFirstLoad(
      new Channel(roomId, ChannelTypeLive),
      roomFirstLoad(limit),
      onNewer,
    );
    return page.messages;
  },
  toast: (type, text) => showToast(type, text),
  onWindowClose: (handler) =>
    hasNativeBridge() ? currentWindow.onCloseRequested(handler) : () => {},
};

let current: RoomPort = pageRoomPort;

export const roomPort = (): RoomPort => current;

/** For tests: the port the rooms use until the returned function puts the page's back. */
export function useRoomPortForTests(port: RoomPort): () => void {
  current = port;
  return () => {
    current = pageRoomPort;
  };
}
