// The own profile's view-model: the sign-in record kept current with the own channel
// information, and the saves of name and sex, stored only once the service accepted them.

import { ProviderListener } from "../data/provider_listener";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { fail, ok, type Result } from "../lib/result";
import { checkedName, saveProfileField, sexLabel } from "./profile_rules";

export interface ProfileRecord {
  uid: string | undefined;
  name: string | undefined;
  shortNo: string;
  sex: number;
  save(): void;
}

export interface MeInfoPort {
  record: ProfileRecord;
  putCurrent(fields: Record<string, string>): Promise<unknown>;
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  /** Asks for the own channel information again at once. */
  refetchOwnInfo(channel: Channel): void;
  renewOwnAvatarTag(): void;
  errorText(error: unknown): string;
}

export class MeInfoVM extends ProviderListener {
  private stop: (() => void) | undefined;

  constructor(private readonly port: MeInfoPort) {
    super();
  }

  get record(): ProfileRecord {
    return this.port.record;
  }

  get sexText(): string {
    return sexLabel(this.record.sex);
  }

  override didMount(): void {
    this.stop = this.port.onChannelInfo((info) => {
      const uid = this.record.uid;
      if (!uid || !info.channel.isEqual(new Channel(uid, ChannelTypePerson))) return;
      this.record.name = info.title;
      const shortNo = info.orgData.short_no ?? info.orgData.shortNo;
      if (typeof shortNo === "string") this.record.shortNo = shortNo;
      const sex = Number(info.orgData.sex);
      if (Number.isFinite(sex)) this.record.sex = sex;
      this.port.renewOwnAvatarTag();
      this.notifyListener();
    });
  }

  override didUnMount(): void {
    this.stop?.();
    this.stop = undefined;
    super.didUnMount();
  }

  /** The new name is kept only when the service took it. */
  async saveName(text: string): Promise<Result<void>> {
    const checked = checkedName(text);
    if (!checked.ok) return fail(checked.error);
    const name = checked.value;
    const saved = await saveProfileField(
      { name },
      {
        putCurrent: (f) => this.port.putCurrent(f),
        store: () => {
          this.record.name = name;
          this.record.save();
        },
        errorText: (e) => this.port.errorText(e),
      },
    );
    if (!saved.ok) return saved;
    const uid = this.record.uid;
    if (uid) this.port.refetchOwnInfo(new Channel(uid, ChannelTypePerson));
    this.notifyListener();
    return ok(undefined);
  }

  async saveSex(sex: number): Promise<Result<void>> {
    const saved = await saveProfileField(
      { sex: sex === 1 ? "1" : "0" },
      {
        putCurrent: (f) => this.port.putCurrent(f),
        store: () => {
          this.record.sex = sex;
          this.record.save();
        },
        errorText: (e) => this.port.errorText(e),
      },
    );
    this.notifyListener();
    return saved;
  }
}
