// The add-friend search: a user found by short number or phone opens its page with the code
// the search gave.

import { fail, ok, type Result } from "../lib/result";

export interface FoundUser {
  uid: string;
  vercode: string;
}

/** GET `user/search`; undefined for an empty keyword, which sends nothing. */
export async function searchUser(
  keyword: string,
  search: (keyword: string) => Promise<unknown>,
  errorText: (error: unknown) => string,
): Promise<Result<FoundUser> | undefined> {
  if (!keyword) return undefined;
  let answer: unknown;
  try {
    answer = await search(keyword);
  } catch (error) {
    return fail(errorText(error));
  }
  const record =
    typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
  const uid = typeof record.uid === "string" ? record.uid : "";
  if (!uid) return fail("用户不存在！");
  return ok({ uid, vercode: typeof record.vercode === "string" ? record.vercode : "" });
}
