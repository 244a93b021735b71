// "去审核": the service gives the approval page's address for the invitation; only a web address
// is opened, in a new window (the program hands those to the system browser).

import type { MessageWrap } from "../data/message_wrap";
import { manageActions } from "./manage_actions.page";
import { approvalURL } from "./manage_rules";

export function inviteNoOf(message: MessageWrap): string {
  const value = message.content.contentObj?.invite_no;
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

export async function openApproval(
  message: MessageWrap,
  open: (url: string) => void = (url) =>
    void globalThis.open?.(url, "_blank", "noopener,noreferrer"),
): Promise<void> {
  let answer: unknown;
  try {
    answer = await manageActions.approvalAnswer(message.channel, inviteNoOf(message));
  } catch {
    return;
  }
  const url = approvalURL(answer);
  if (url) open(url);
}
