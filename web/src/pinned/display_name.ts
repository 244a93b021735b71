// A person's name in the pinned bar: the remark, else (in a group) the member's nickname or
// name with "(群主)" or "(管理员)", else the person's title, else the uid.

import { GroupRole } from "../data/constants";

export interface NameSources {
  remark?: string;
  title?: string;
  /** In a group: the member record. */
  member?: { remark: string; name: string; role: number };
}

const filled = (text: string | undefined): text is string => !!text && text.trim() !== "";

export function userDisplayName(uid: string, sources: NameSources, inGroup: boolean): string {
  let name: string | undefined;
  if (filled(sources.remark)) name = sources.remark;
  else if (inGroup && filled(sources.member?.remark)) name = sources.member.remark;
  else if (inGroup && filled(sources.member?.name)) name = sources.member.name;
  else if (filled(sources.title)) name = sources.title;
  if (name === undefined) return uid;
  if (inGroup && sources.member?.role === GroupRole.owner) return `${name}(群主)`;
  if (inGroup && sources.member?.role === GroupRole.manager) return `${name}(管理员)`;
  return name;
}
