// The one way the front end changes a channel's flags. A flag the lists and switches show is
// changed in the cached channel information at once, and the user's store keeps it at once (a
// restart before the service's own word comes back starts from it); an answer about the channel
// made before the change (a fetch or the conversation list on its way) does not undo it; when
// the service refuses, the old value comes back (the newest switch it did not refuse, when
// several were out), in the cache and in the store, and the service's message is shown. The
// caller's promise completes either way.

import type { Channel } from "../im/model/channel";
import { ChannelTypeGroup, ChannelTypePerson } from "../im/model/channel";
import type { ChannelInfo } from "../im/managers/channel_info";
import type { ChannelSwitch } from "../services/datasource/held_switches";
import { errorMessage } from "../ui/toast";

export interface ChannelSettingEnv {
  /** PUT of the group's or the person's setting. */
  put(path: string, body: Record<string, unknown>): Promise<unknown>;
  channelInfo(channel: Channel): ChannelInfo | undefined;
  notifyChannelInfo(info: ChannelInfo): void;
  /** Keeps the information as it now stands in the user's store. */
  keepChannelInfo(info: ChannelInfo): void;
  /**
   * Holds a switch of the channel's information against answers made before it; gives the end,
   * to call with the request's outcome.
   */
  holdSwitch(channel: Channel, change: ChannelSwitch): (kept: boolean) => void;
  toastError(text: string): void;
}

/** The setting fields; `local` names where the cached information keeps the value shown. */
const FIELDS = {
  mute: { body: "mute", local: "mute" },
  top: { body: "top", local: "top" },
  save: { body: "save", local: "save" },
  invite: { body: "invite", local: "invite" },
  remark: { body: "remark", local: "remark" },
  receipt: { body: "receipt", local: "receipt" },
  forbidden: { body: "forbidden", local: "forbidden" },
  forbiddenAddFriend: { body: "forbidden_add_friend", local: undefined },
  allowViewHistoryMsg: { body: "allow_view_history_msg", local: undefined },
  allowMemberPinnedMessage: { body: "allow_member_pinned_message", local: undefined },
} as const;

export type ChannelSettingField = keyof typeof FIELDS;

/** The setting address of a channel: groups and persons only. */
export function settingPath(channel: Channel): string | undefined {
  const id = encodeURIComponent(channel.channelID);
  if (channel.channelType === ChannelTypeGroup) return `groups/${id}/setting`;
  if (channel.channelType === ChannelTypePerson) return `users/${id}/setting`;
  return undefined;
}

type Snapshot = { flag?: boolean; org: unknown; hadOrg: boolean };

function takeSnapshot(info: ChannelInfo, local: string): Snapshot {
  const snapshot: Snapshot = { org: info.orgData[local], hadOrg: local in info.orgData };
  if (local === "mute") snapshot.flag = info.mute;
  if (local === "top") snapshot.flag = info.top;
  return snapshot;
}

function apply(info: ChannelInfo, local: string, value: string | number): void {
  info.orgData[local] = value;
  if (local === "mute") info.mute = value === 1;
  if (local === "top") info.top = value === 1;
  if (local === "remark") {
    const remark = String(value);
    info.orgData.displayName = remark || info.title;
  }
}

/** The value of `local` an information holds, as it is sent; undefined when it holds none. */
function valueIn(info: ChannelInfo, local: string): string | number | undefined {
  if (local === "mute") return info.mute ? 1 : 0;
  if (local === "top") return info.top ? 1 : 0;
  const value = info.orgData[local];
  if (typeof value === "boolean") return value ? 1 : 0;
  return typeof value === "number" || typeof value === "string" ? value : undefined;
}

/** The switch of `local` to `value`, as held against answers made before it. */
function heldSwitch(local: string, value: string | number): ChannelSwitch {
  return {
    field: local,
    value,
    apply: (answer) => apply(answer, local, value),
    valueOf: (answer) => {
      const word = valueIn(answer, local);
      return word === undefined ? undefined : heldSwitch(local, word);
    },
  };
}

function restore(info: ChannelInfo, local: string, snapshot: Snapshot): void {
  if (snapshot.hadOrg) info.orgData[local] = snapshot.org;
  else info.orgData = Object.fromEntries(Object.entries(info.orgData).filter(([k]) => k !== local));
  if (local === "mute" && snapshot.flag !== undefined) info.mute = snapshot.flag;
  if (local === "top" && snapshot.flag !== undefined) info.top = snapshot.flag;
  if (local === "remark") {
    const remark = typeof snapshot.org === "string" ? snapshot.org : "";
    info.orgData.displayName = remark || info.title;
  }
}

/** One switch of a field whose request is out or was answered while an earlier one is out. */
interface Switched {
  readonly value: string | number;
  state: "out" | "kept" | "refused";
}

/**
 * The switches of one field of one channel made while one of them is out, in the order sent
 * (the service takes them in that order), with the value from before the first.
 */
interface SwitchRun {
  readonly before: Snapshot;
  readonly switches: Switched[];
}

export class ChannelSettingManager {
  private readonly runs = new Map<string, SwitchRun>();

  constructor(private readonly env: ChannelSettingEnv) {}

  mute(on: boolean, channel: Channel): Promise<void> {
    return this.update("mute", on ? 1 : 0, channel);
  }
  top(on: boolean, channel: Channel): Promise<void> {
    return this.update("top", on ? 1 : 0, channel);
  }
  save(on: boolean, channel: Channel): Promise<void> {
    return this.update("save", on ? 1 : 0, channel);
  }
  invite(on: boolean, channel: Channel): Promise<void> {
    return this.update("invite", on ? 1 : 0, channel);
  }
  remark(text: string, channel: Channel): Promise<void> {
    return this.update("remark", text, channel);
  }
  receipt(on: boolean, channel: Channel): Promise<void> {
    return this.update("receipt", on ? 1 : 0, channel);
  }
  forbidden(on: boolean, channel: Channel): Promise<void> {
    return this.update("forbidden", on ? 1 : 0, channel);
  }
  forbiddenAddFriend(on: boolean, channel: Channel): Promise<void> {
    return this.update("forbiddenAddFriend", on ? 1 : 0, channel);
  }
  allowViewHistoryMsg(on: boolean, channel: Channel): Promise<void> {
    return this.update("allowViewHistoryMsg", on ? 1 : 0, channel);
  }
  allowMemberPinnedMessage(on: boolean, channel: Channel): Promise<void> {
    return this.update("allowMemberPinnedMessage", on ? 1 : 0, channel);
  }

  /** Sends one field; resolves after the answer, a refusal having been undone and shown. */
  async update(
    field: ChannelSettingField,
    value: string | number,
    channel: Channel,
  ): Promise<void> {
    const path = settingPath(channel);
    if (!path) return;
    const { body, local } = FIELDS[field];
    const info = local ? this.env.channelInfo(channel) : undefined;
    let end: ((kept: boolean) => void) | undefined;
    let switched: { run: SwitchRun; switch: Switched; key: string } | undefined;
    if (info && local) {
      const key = `${channel.getChannelKey()}\n${local}`;
      const run = this.runs.get(key) ?? { before: takeSnapshot(info, local), switches: [] };
      this.runs.set(key, run);
      switched = { run, switch: { value, state: "out" }, key };
      run.switches.push(switched.switch);
      apply(info, local, value);
      this.env.notifyChannelInfo(info);
      end = this.env.holdSwitch(channel, heldSwitch(local, value));
      this.env.keepChannelInfo(info);
    }
    let refusal: unknown;
    let refused = false;
    try {
      await this.env.put(path, { [body]: value });
    } catch (error) {
      refused = true;
      refusal = error;
    }
    end?.(!refused);
    if (info && local && switched) {
      const { run, key } = switched;
      switched.switch.state = refused ? "refused" : "kept";
      if (run.switches.every((s) => s.state !== "out")) this.runs.delete(key);
      if (refused) {
        // what the service holds or will hold: the newest switch not refused (taken or still
        // out), else the value from before the first; an answer taken in meanwhile may have
        // replaced the cached information
        const current = this.env.channelInfo(channel) ?? info;
        const standing = [...run.switches].reverse().find((s) => s.state !== "refused");
        if (standing) apply(current, local, standing.value);
        else restore(current, local, run.before);
        this.env.notifyChannelInfo(current);
        this.env.keepChannelInfo(current);
      }
    }
    if (refused) this.env.toastError(errorMessage(refusal, "设置失败"));
  }
}
