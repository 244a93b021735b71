// The message input over the page's avatars.

import { memo } from "react";
import { RUZoz } from "../../core/ruzoz";
import { MessageInput, type MessageInputProps } from "./MessageInput";

const avatarOf = (uid: string) => RUZoz.shared.avatarUser(uid);

export type PageMessageInputProps = Omit<MessageInputProps, "avatarOf">;

export const PageMessageInput = memo(function PageMessageInput(props: PageMessageInputProps) {
  return <MessageInput {...props} avatarOf={avatarOf} />;
});
