// The contacts list and the data sources that feature modules install.

export interface Contact {
  uid: string;
  name: string;
  remark: string;
  version?: string;
  avatar?: string;
  status?: number;
  follow?: number;
  vercode?: string;
}

/** What the core uses of the common data source (installed by the data-source module). */
export interface CommonDataSource {
  contactsSync(version: string): Promise<Contact[]>;
  imConnectAddrs(): Promise<string[]>;
  getImageURL(path: string): string;
}

export class DataSource {
  contactsList: Contact[] = [];
  commonDataSource: CommonDataSource | undefined;
  /** Installed by the data-source module; its shape belongs to that module. */
  channelDataSource: unknown;
  private readonly listeners = new Set<() => void>();

  addContactsChangeListener(fn: () => void): void {
    this.listeners.add(fn);
  }

  removeContactsChangeListener(fn: () => void): void {
    this.listeners.delete(fn);
  }

  /** Tells the contacts listeners that something about the contacts changed. */
  notifyContactsChange(): void {
    for (const fn of [...this.listeners]) fn();
  }

  /** Asks for the contacts changed since the last one's version and merges them in. */
  async contactsSync(): Promise<void> {
    const source = this.commonDataSource;
    if (!source) return;
    const version = this.contactsList[this.contactsList.length - 1]?.version ?? "";
    const changed = await source.contactsSync(version);
    if (changed.length === 0) return;
    const uids = new Set(changed.map((c) => c.uid));
    this.contactsList = [...this.contactsList.filter((c) => !uids.has(c.uid)), ...changed];
    for (const fn of [...this.listeners]) fn();
  }
}
