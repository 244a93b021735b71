// The shared dialogs of the main screen as the rest of the page asks for them: the main layout
// mounts the base context and keeps it as `RUZoz.shared.baseContext`.

import type { ReactNode } from "react";
import type { Channel } from "../im/model/channel";

export interface AlertOptions {
  content: ReactNode;
  title?: string;
  onOk?(): void;
  /** "取消" or closing the dialog another way. */
  onCancel?(): void;
}

export interface GlobalModalOptions {
  body: ReactNode;
  footer?: ReactNode;
  className?: string;
  onCancel?(): void;
}

export interface BaseContext {
  showUserInfo(uid: string, fromChannel?: Channel, vercode?: string): void;
  hideUserInfo(): void;
  /** A confirmation: "取消" closes, "确定" runs `onOk` and closes. */
  showAlert(options: AlertOptions): void;
  showConversationSelect(onFinished: (channels: Channel[]) => void, title?: string): void;
  showGlobalModal(options: GlobalModalOptions): void;
  hideGlobalModal(): void;
  showJoinOrgInfo(orgId: string, uid: string, code: string): void;
}

/** Draws the user page of a uid (the profile screens install it). */
export type UserPageRenderer = (props: {
  uid: string;
  fromChannel?: Channel;
  vercode?: string;
  onClose(): void;
}) => ReactNode;
