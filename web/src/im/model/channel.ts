// A conversation's key on the IM link: its id and its type (one byte on the wire).

export const ChannelTypePerson = 1;
export const ChannelTypeGroup = 2;
export const ChannelTypeCustomerService = 3;
export const ChannelTypeCommunity = 4;
export const ChannelTypeCommunityTopic = 5;
export const ChannelTypeInfo = 6;
export const ChannelTypeData = 7;
export const ChannelTypeTemp = 8;
export const ChannelTypeLive = 9;
export const ChannelTypeVisitors = 10;
export const ChannelTypeAgent = 11;
export const ChannelTypeAgentGroup = 12;

export class Channel {
  /** The last key made, and the id and type it was made of (the fields may change). */
  #key: string | undefined;
  #keyID: string | undefined;
  #keyType: number | undefined;

  constructor(
    public channelID: string,
    public channelType: number,
  ) {}

  /** `channelID`, "-", `channelType` in decimal. */
  getChannelKey(): string {
    const id = this.channelID;
    const type = this.channelType;
    // a copy made without the constructor (its prototype and fields) keeps no key
    if (!(#key in this)) return `${id}-${type}`;
    if (this.#key === undefined || this.#keyID !== id || this.#keyType !== type) {
      this.#key = `${id}-${type}`;
      this.#keyID = id;
      this.#keyType = type;
    }
    return this.#key;
  }

  /**
   * The channel of a key: the id before the last "-" (ids may hold "-", types never do), the
   * type after it; none without "-".
   */
  static fromChannelKey(key: string): Channel | undefined {
    const at = key.lastIndexOf("-");
    if (at < 0) return undefined;
    const type = Number.parseInt(key.substring(at + 1), 10);
    return new Channel(key.substring(0, at), Number.isNaN(type) ? 0 : type);
  }

  isEqual(other: Channel | undefined): boolean {
    return !!other && other.channelID === this.channelID && other.channelType === this.channelType;
  }
}
