// The contacts screen's view-model: the index of the contacts list for the typed keyword, kept
// current with the contacts and with the people's channel information.

import type { Contact } from "../core/data_source";
import { ProviderListener } from "../data/provider_listener";
import type { ChannelInfo } from "../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import type { IndexGroup } from "../ui/index_table/index_table";
import { contactsIndex } from "./contacts_index";

/** Holds the mounted contacts screen's redraw, so that friend requests can redraw it. */
export class ContactsListManager {
  static readonly shared = new ContactsListManager();
  private redrawFn: (() => void) | undefined;

  setRedraw(fn: (() => void) | undefined): void {
    this.redrawFn = fn;
  }

  redraw(): void {
    this.redrawFn?.();
  }
}

export interface ContactsListPort {
  contacts(): Contact[];
  onContactsChange(listener: () => void): () => void;
  onChannelInfo(listener: (info: ChannelInfo) => void): () => void;
  channelInfo(channel: Channel): ChannelInfo | undefined;
  /** Queues a fetch of the channel information. */
  requestChannelInfo(channel: Channel): void;
}

export class ContactsListVM extends ProviderListener {
  keyword = "";
  groups: IndexGroup<Contact>[] = [];
  /** The list the index was built from (the data source replaces it on every change). */
  private indexed: readonly Contact[] | undefined;
  private stops: (() => void)[] = [];

  constructor(
    private readonly port: ContactsListPort,
    private readonly manager = ContactsListManager.shared,
  ) {
    super();
    // the screen's first frame lists the friends: nothing else may come to redraw it (their
    // information is fresh already when the conversation list has just asked for it)
    this.rebuild();
  }

  override didMount(): void {
    this.stops.push(
      this.port.onContactsChange(() => {
        this.rebuild();
        this.notifyListener();
      }),
      this.port.onChannelInfo((info) => this.onChannelInfo(info)),
    );
    this.manager.setRedraw(() => this.notifyListener());
    // a change between the first frame and the mount went unheard
    if (this.port.contacts() !== this.indexed) {
      this.rebuild();
      this.notifyListener();
    }
    for (const c of this.port.contacts()) {
      if (c.uid) this.port.requestChannelInfo(new Channel(c.uid, ChannelTypePerson));
    }
  }

  override didUnMount(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.manager.setRedraw(undefined);
    super.didUnMount();
  }

  search(keyword: string): void {
    this.keyword = keyword;
    this.rebuild();
    this.notifyListener();
  }

  identityIcon(contact: Contact): string | undefined {
    const icon = this.port.channelInfo(new Channel(contact.uid, ChannelTypePerson))?.orgData
      .identityIcon;
    return typeof icon === "string" && icon ? icon : undefined;
  }

  private rebuild(): void {
    this.indexed = this.port.contacts();
    this.groups = contactsIndex(this.indexed, this.keyword);
  }

  /** A person's new title and remark show at once; the index stays as it was. */
  private onChannelInfo(info: ChannelInfo): void {
    if (info.channel.channelType !== ChannelTypePerson) return;
    const contact = this.port.contacts().find((c) => c.uid === info.channel.channelID);
    if (!contact) return;
    contact.name = info.title;
    const remark = info.orgData.remark;
    contact.remark = typeof remark === "string" ? remark : "";
    this.notifyListener();
  }
}
