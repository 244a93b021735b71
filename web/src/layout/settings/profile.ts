// Before the own profile opens: the user's record is fetched and its number, name and sex are
// copied into the sign-in record.

import type { LoginInfo } from "../../storage";

export async function refreshOwnRecord(
  get: (path: string) => Promise<unknown>,
  info: LoginInfo,
): Promise<void> {
  const uid = info.uid;
  if (!uid) return;
  const answer = (await get(`/users/${encodeURIComponent(uid)}`)) as {
    short_no?: unknown;
    name?: unknown;
    sex?: unknown;
  } | null;
  if (!answer) return;
  if (typeof answer.short_no === "string") info.shortNo = answer.short_no;
  if (typeof answer.name === "string") info.name = answer.name;
  if (typeof answer.sex === "number") info.sex = answer.sex;
  info.save();
}
