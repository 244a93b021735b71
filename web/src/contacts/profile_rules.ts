// The own profile's rules: the name editor's limits, the sex labels, and saves that keep the
// old value unless the service accepted the new one.

import { fail, ok, type Result } from "../lib/result";

export const NAME_MAX_LENGTH = 20;
export const Sex = { Female: 0, Male: 1 } as const;

export function nameFinishDisabled(text: string): boolean {
  return text.length === 0 || [...text].length > NAME_MAX_LENGTH;
}

export function checkedName(text: string): Result<string> {
  return text.trim() ? ok(text) : fail("名字不能为空！");
}

export function sexLabel(sex: number | undefined): string {
  return sex === Sex.Female ? "女" : "男";
}

export interface ProfileSaveDeps {
  /** PUT `user/current`; a refusal rejects with the service's message. */
  putCurrent(fields: Record<string, string>): Promise<unknown>;
  /** Stores the accepted value in the sign-in record. */
  store(): void;
  errorText(error: unknown): string;
}

/** Sends one field; only an accepted value is stored. */
export async function saveProfileField(
  fields: Record<string, string>,
  deps: ProfileSaveDeps,
): Promise<Result<void>> {
  try {
    await deps.putCurrent(fields);
  } catch (error) {
    return fail(deps.errorText(error));
  }
  deps.store();
  return ok(undefined);
}
