// The saved-groups screen: the groups the user keeps in the contacts, loaded again when one of
// them changes, and the group made from chosen contacts.

import { ProviderListener } from "../data/provider_listener";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Channel, ChannelTypeGroup } from "../im/model/channel";
import { fail, ok, type Result } from "../lib/result";

export interface SavedGroup {
  channel: Channel;
  title: string;
  avatar: string;
  mute: boolean;
  top: boolean;
  displayName: string;
}

export interface GroupSavePort {
  /** GET `group/my` with `limit` 100000. */
  myGroups(): Promise<unknown>;
  /** POST `group/create` with the members. */
  createGroup(members: string[]): Promise<unknown>;
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  avatarGroup(groupNo: string): string;
  errorText(error: unknown): string;
  showError(text: string): void;
}

function savedGroup(record: unknown, avatar: (no: string) => string): SavedGroup | undefined {
  if (typeof record !== "object" || record === null) return undefined;
  const r = record as Record<string, unknown>;
  const no = typeof r.group_no === "string" ? r.group_no : "";
  if (!no) return undefined;
  const title = typeof r.name === "string" ? r.name : "";
  const remark = typeof r.remark === "string" ? r.remark : "";
  return {
    channel: new Channel(no, ChannelTypeGroup),
    title,
    avatar: avatar(no),
    mute: Number(r.mute) === 1,
    top: Number(r.top) === 1,
    displayName: remark || title,
  };
}

export class GroupSaveVM extends ProviderListener {
  groups: SavedGroup[] = [];
  creating = false;
  private stop: (() => void) | undefined;

  constructor(private readonly port: GroupSavePort) {
    super();
  }

  override didMount(): void {
    this.stop = this.port.onChannelInfo((info) => {
      if (this.groups.some((g) => g.channel.isEqual(info.channel))) void this.loadShown();
    });
    void this.loadShown();
  }

  /** Loads the list; a failure shows the service's message. */
  private async loadShown(): Promise<void> {
    const loaded = await this.load();
    if (!loaded.ok) this.port.showError(loaded.error);
  }

  override didUnMount(): void {
    this.stop?.();
    this.stop = undefined;
    super.didUnMount();
  }

  async load(): Promise<Result<void>> {
    let answer: unknown;
    try {
      answer = await this.port.myGroups();
    } catch (error) {
      return fail(this.port.errorText(error));
    }
    const list = Array.isArray(answer) ? answer : [];
    this.groups = list.flatMap((r) => savedGroup(r, (no) => this.port.avatarGroup(no)) ?? []);
    this.notifyListener();
    return ok(undefined);
  }

  /** "新建群": nothing for an empty choice; the service's message on a failure. */
  async create(members: string[]): Promise<Result<boolean>> {
    if (members.length === 0 || this.creating) return ok(false);
    this.creating = true;
    this.notifyListener();
    try {
      await this.port.createGroup(members);
      return ok(true);
    } catch (error) {
      return fail(this.port.errorText(error));
    } finally {
      this.creating = false;
      this.notifyListener();
    }
  }
}
