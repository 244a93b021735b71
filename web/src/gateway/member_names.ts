// A group's members for the gateway: the member sync's list without deleted members, each named
// by its remark, else its name, else the channel cache's title of the person, else the name the
// chat service gives the person, else the uid.

import { apiPath } from "../api/url";
import { idText, isRecord } from "../lib/json";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import type { ChannelInfoLookup } from "../data/channel_lookup";
import type { GroupMember } from "./records";

export interface MemberSource {
  /** A GET of the REST API; rejects on failure. */
  get(path: string): Promise<unknown>;
  channelInfo: ChannelInfoLookup;
}

function trimmed(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function isSet(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== "";
}

async function personName(uid: string, source: MemberSource): Promise<string> {
  const title = source.channelInfo(new Channel(uid, ChannelTypePerson))?.title;
  if (typeof title === "string" && title.trim() !== "") return title;
  try {
    const answer = await source.get(apiPath`channels/${uid}/1`);
    const name = isRecord(answer) ? answer.name : undefined;
    return typeof name === "string" && name !== "" ? name : uid;
  } catch {
    return uid;
  }
}

/** Rejects when the member sync itself fails. */
export async function groupMembers(targetId: string, source: MemberSource): Promise<GroupMember[]> {
  const answer = await source.get(apiPath`groups/${targetId}/membersync?version=0&limit=10000`);
  const rows = Array.isArray(answer) ? answer.filter(isRecord) : [];
  const members = rows
    .filter((row) => !isSet(row.is_deleted))
    .map((row): GroupMember => {
      const uid = idText(row.uid);
      return { uid, name: trimmed(row.remark) || trimmed(row.name) };
    });
  await Promise.all(
    members.map(async (member) => {
      if (member.name === "") member.name = await personName(member.uid, source);
    }),
  );
  return members;
}
