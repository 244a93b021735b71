// What the user page shows about a person: the name, the lines under it, the bottom button and
// the friend request's first text.

export interface UserNames {
  name: string;
  /** The signed-in user's remark for the person. */
  remark: string;
  /** The person's nickname in the group the page was opened from. */
  groupNickname: string;
  shortNo: string;
}

/** The remark, else the group nickname, else the name. */
export function userDisplayName(u: UserNames): string {
  return u.remark || u.groupNickname || u.name;
}

/** The lines under the name: the name itself when something else is shown, the nickname, the short number. */
export function userNameLines(u: UserNames, appName: string): string[] {
  const lines: string[] = [];
  if (u.remark || u.groupNickname) lines.push(`昵称：${u.name}`);
  if (u.remark && u.groupNickname) lines.push(`群昵称：${u.groupNickname}`);
  if (u.shortNo) lines.push(`${appName}号：${u.shortNo}`);
  return lines;
}

export type UserPageAction = "sendMessage" | "addFriend" | undefined;

export function userPageAction(state: {
  loaded: boolean;
  isSelf: boolean;
  follow: number;
  vercode: string;
}): UserPageAction {
  if (!state.loaded || state.isSelf) return undefined;
  if (state.follow === 1) return "sendMessage";
  return state.vercode ? "addFriend" : undefined;
}

/** "我是…": with the group's title when the page was opened from a known group. */
export function friendRequestGreeting(myName: string, groupTitle: string | undefined): string {
  return groupTitle !== undefined ? `我是群聊"${groupTitle}"的${myName}` : `我是${myName}`;
}

/** The remark the editor saves: what was typed, or the current one when nothing was. */
export function remarkToSave(typed: string | undefined, current: string): string {
  return typed ? typed : current;
}
