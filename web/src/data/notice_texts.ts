// The texts of the centred notices and the fixed bubbles: revoked messages, screenshots,
// burn-after-reading, end-to-end messages this client cannot read, and unknown types.

export const FLAME_TEXT = "[此消息为阅后即焚消息，请在手机端查看]";
export const SIGNAL_TEXT = "此消息已采用端对端加密，web端无法解密，请在手机端查看";
const UNKNOWN_TITLE = "--";

export function unknownMessageText(realContentType: number): string {
  return `[此消息不支持查看，请至手机端查看详情(${realContentType})]`;
}

export interface RevokeInput {
  selfUid: string;
  /** Who revoked it (`remoteExtra.revoker`). */
  revoker: string;
  author: string;
  /** A person's title, undefined while unknown. */
  titleOf(uid: string): string | undefined;
}

/** The revoke notice and the people whose information it still waits for. */
export function revokeTip(input: RevokeInput): { tip: string; missing: string[] } {
  const { selfUid, revoker, author, titleOf } = input;
  const missing: string[] = [];
  const title = (uid: string) => {
    const known = titleOf(uid);
    if (known === undefined) {
      missing.push(uid);
      return UNKNOWN_TITLE;
    }
    return known;
  };
  if (revoker === selfUid) {
    if (revoker === author) return { tip: "你撤回了一条消息", missing };
    return { tip: `你撤回了成员"${title(author)}"的一条消息`, missing };
  }
  const name = title(revoker);
  return {
    tip: revoker === author ? `${name}撤回了一条消息` : `${name}撤回了一条成员消息`,
    missing,
  };
}

export interface ScreenshotInput {
  selfUid: string;
  /** The content's `from_uid`, else (in the cell) the message's sender. */
  fromUid: string;
  fromName: string;
  displayName(uid: string): string | undefined;
  title(uid: string): string | undefined;
}

/** "{name}在聊天中截屏了": "你" for the user, else the display name, the content's name, the title. */
export function screenshotNotice(input: ScreenshotInput): string {
  let name: string;
  if (input.fromUid && input.fromUid === input.selfUid) name = "你";
  else
    name = input.displayName(input.fromUid) || input.fromName || input.title(input.fromUid) || "";
  return `${name || "对方"}在聊天中截屏了`;
}
