// What the frame around an ordinary message shows, from the wrap and the sender's information:
// the side, the sender's name above the first bubble of a run, the avatar beside the last, the
// failure icon and reason, the bubble corners and the gap below.

import { BubblePosition } from "../../../data/message_wrap";
import { MessageStatus } from "../../../im/model/message_status";

export interface FrameInput {
  send: boolean;
  status: number;
  reasonCode: number;
  bubblePosition: BubblePosition;
  /** The sender's person-channel information has arrived. */
  senderKnown: boolean;
}

export interface FrameLayout {
  side: "left" | "right";
  showName: boolean;
  /** The avatar, or (false) an empty space of its width for others' messages. */
  showAvatar: boolean;
  avatarSpace: boolean;
  showFailure: boolean;
  failureReason: string | undefined;
  /** Whether the run continues above and below: the author's-side corners are squared there. */
  joinedAbove: boolean;
  joinedBelow: boolean;
  gapBelow: "small" | "large";
}

/** The reason shown under a failed own message, by the server's reason code. */
export function failureReasonText(reasonCode: number): string | undefined {
  switch (reasonCode) {
    case 3:
      return "您已被踢出群聊。";
    case 4:
    case 11:
    case 13:
      return "你已被禁言或全员禁言";
    case 15:
      return "系统错误";
    default:
      return undefined;
  }
}

export function frameLayout(input: FrameInput): FrameLayout {
  const position = input.bubblePosition;
  const opensRun = position === BubblePosition.first || position === BubblePosition.single;
  const closesRun = position === BubblePosition.last || position === BubblePosition.single;
  const failed = input.send && input.status === MessageStatus.Fail;
  return {
    side: input.send ? "right" : "left",
    showName: !input.send && opensRun,
    showAvatar: !input.send && closesRun && input.senderKnown,
    avatarSpace: !input.send,
    showFailure: failed,
    failureReason: failed ? failureReasonText(input.reasonCode) : undefined,
    joinedAbove: position === BubblePosition.middle || position === BubblePosition.last,
    joinedBelow: position === BubblePosition.first || position === BubblePosition.middle,
    gapBelow: closesRun ? "large" : "small",
  };
}

/** The sender's name as the frame shows it: the display name, else the channel title. */
export function senderDisplayName(
  info: { title?: string; orgData?: Record<string, unknown> } | undefined,
): string {
  const display = info?.orgData?.displayName;
  if (typeof display === "string" && display !== "") return display;
  return info?.title ?? "";
}
