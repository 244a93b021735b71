// What the cells ask of the conversation they are drawn in: selection, menus, resending,
// jumping, people's information and opening things outside the application's web view.

import { useEffect, useState } from "react";
import type { ChannelInfo } from "../../im/managers/channel_info";
import type { MessageWrap } from "../../data/message_wrap";

export interface CellContext {
  selfUid(): string;
  editOn(): boolean;
  checkeMessage(message: MessageWrap, checked: boolean): void;
  onTapAvatar(uid: string, event: React.MouseEvent): void;
  showContextMenus(message: MessageWrap, event: React.MouseEvent): void;
  resendMessage(message: MessageWrap): void;
  /** Jumps to a message of this conversation by sequence (a quoted reply). */
  locateMessage(seq: number): void;
  showUser(uid: string): void;
  /** A person's cached information. */
  personInfo(uid: string): ChannelInfo | undefined;
  /** Asks for a person's information (the channel-information queue drops repeats). */
  requestPersonInfo(uid: string): void;
  /** Calls `listener` whenever channel information arrives; gives the removal. */
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  /** The local-file address of a cached file. */
  localFileURL(path: string): string;
  /** The image address of a content path. */
  imageURL(path: string): string;
  /** Opens an address in a new window of the system browser. */
  openExternal(url: string): void;
  confirm(text: string): Promise<boolean>;
  toast(text: string): void;
}

/** A person's information, asked for when missing, re-read whenever information arrives. */
export function usePersonInfo(context: CellContext, uid: string): ChannelInfo | undefined {
  const [, setVersion] = useState(0);
  useEffect(() => {
    if (!uid) return;
    context.requestPersonInfo(uid);
    return context.onChannelInfo((info) => {
      if (info.channel.channelID === uid) setVersion((v) => v + 1);
    });
  }, [context, uid]);
  return uid ? context.personInfo(uid) : undefined;
}
