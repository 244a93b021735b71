// The IM side of the service: the connected links by user, the delivery of stored messages as
// RECVs, SENDACKs, system commands (content type 99), and what tests read back (received SENDs,
// RECVACKs).

import type { WebSocket } from "ws";
import { log } from "../log.ts";
import type { Faults } from "../faults.ts";
import type { RecvackPacket, SendackPacket, SendPacket } from "../wire/packets.ts";
import { encodePacket } from "../wire/codec.ts";
import { GROUP, PERSON, nowSeconds, type Message, type World } from "../state/world.ts";
import { Link, Reason } from "./link.ts";

export interface LinkSettings {
  /** The version announced in CONNACK; undefined announces none. */
  serverVersion: number | undefined;
  nodeId: bigint;
}

export interface ReceivedSend {
  uid: string;
  link: number;
  client_seq: number;
  client_msg_no: string;
  channel_id: string;
  channel_type: number;
  setting: number;
  flags: { dup: boolean; sync_once: boolean; reddot: boolean; no_persist: boolean };
  expire: number;
  topic: string;
  msg_key: string;
  plaintext: string | null;
  reason_code: number;
  message_id: string;
  message_seq: number;
  duplicate: boolean;
  at: number;
}

export interface RecordedRecvack {
  uid: string;
  link: number;
  message_id: string;
  message_seq: number;
  flags: { reddot: boolean; sync_once: boolean; no_persist: boolean };
  at: number;
}

/** What a SEND is answered with after the service's own checks. */
type Ack = (reasonCode: number, messageId?: bigint, messageSeq?: number) => void;

export class Hub {
  readonly links = new Set<Link>();
  readonly received: ReceivedSend[] = [];
  readonly recvacks: RecordedRecvack[] = [];
  private nextLinkId = 1;
  /** Called after a SEND is stored (demo bots answer from here). */
  onStored: ((message: Message) => void) | undefined;
  /** Services that read every stored message (the live rooms' game server). */
  readonly storedListeners: ((message: Message) => void)[] = [];

  constructor(
    public world: World,
    readonly faults: Faults,
    readonly settings: LinkSettings,
  ) {}

  accept(ws: WebSocket): Link {
    const link = new Link(this.nextLinkId++, ws, this);
    this.links.add(link);
    return link;
  }

  authenticate(uid: string, token: string): boolean {
    const user = this.world.users.get(uid);
    return user !== undefined && token !== "" && user.token === token;
  }

  attach(link: Link): void {
    const user = this.world.users.get(link.uid);
    log.info("link connected", { link: link.id, uid: link.uid });
    if (!user || user.online) return;
    user.online = true;
    this.tellFriendsOnline(link.uid, 1, link.deviceFlag);
  }

  /** Friends hear `onlineStatus` when a user's first link comes up and the last one goes. */
  private tellFriendsOnline(uid: string, online: number, deviceFlag: number): void {
    const friends = [...(this.world.friends.get(uid) ?? new Map()).entries()]
      .filter(([, f]) => f.is_deleted === 0)
      .map(([friend]) => friend);
    this.command(
      friends,
      "onlineStatus",
      { uid, online, device_flag: deviceFlag, main_device_flag: deviceFlag },
      () => ({ id: uid, type: PERSON }),
      uid,
    );
  }

  detach(link: Link): void {
    if (!this.links.delete(link)) return;
    const user = this.world.users.get(link.uid);
    if (user && link.connected && user.online && !this.linksOf(link.uid).length) {
      user.online = false;
      user.last_offline = nowSeconds();
      this.tellFriendsOnline(link.uid, 0, link.deviceFlag);
    }
  }

  linksOf(uid: string): Link[] {
    return [...this.links].filter((l) => l.connected && !l.closed && l.uid === uid);
  }

  recordSend(
    link: Link,
    p: SendPacket,
    plaintext: string | undefined,
    reasonCode: number,
    m?: Message,
    duplicate = false,
  ): void {
    this.received.push({
      uid: link.uid,
      link: link.id,
      client_seq: p.clientSeq,
      client_msg_no: p.clientMsgNo,
      channel_id: p.channelId,
      channel_type: p.channelType,
      setting: p.setting,
      flags: {
        dup: p.flags.dup,
        sync_once: p.flags.syncOnce,
        reddot: p.flags.reddot,
        no_persist: p.flags.noPersist,
      },
      expire: p.expire,
      topic: p.topic,
      msg_key: p.msgKey,
      plaintext: plaintext ?? null,
      reason_code: reasonCode,
      message_id: m ? m.messageId.toString() : "0",
      message_seq: m ? m.messageSeq : 0,
      duplicate,
      at: Date.now(),
    });
  }

  /** The service's checks of a decrypted SEND, then store, SENDACK and delivery. */
  acceptSend(link: Link, p: SendPacket, plaintext: string, ack: Ack): void {
    const world = this.world;
    const reason = this.sendRefusal(link.uid, p.channelId, p.channelType);
    const forced = this.faults.linkFault("sendack_reason", link.uid, true);
    const code = forced ? (forced.code ?? Reason.systemError) : reason;
    if (code !== Reason.success) {
      log.info("SEND refused", { uid: link.uid, channel: p.channelId, code });
      this.recordSend(link, p, plaintext, code);
      ack(code);
      return;
    }
    const { message, duplicate } = world.addMessage({
      fromUid: link.uid,
      channelId: p.channelId,
      channelType: p.channelType,
      payloadText: plaintext,
      clientMsgNo: p.clientMsgNo,
      clientSeq: p.clientSeq,
      setting: p.setting,
      header: { reddot: p.flags.reddot, noPersist: p.flags.noPersist, syncOnce: p.flags.syncOnce },
    });
    this.recordSend(link, p, plaintext, Reason.success, message, duplicate);
    ack(Reason.success, message.messageId, message.messageSeq);
    if (duplicate) return;
    this.deliver(message, link);
    this.onStored?.(message);
    for (const listener of this.storedListeners) listener(message);
  }

  private sendRefusal(uid: string, channelId: string, channelType: number): number {
    const world = this.world;
    if (channelType === PERSON) {
      const peer = world.users.get(channelId);
      if (!peer) return Reason.channelNotExist;
      if (peer.blacklist.has(uid)) return Reason.inBlacklist;
      return Reason.success;
    }
    if (channelType === GROUP) {
      const group = world.groups.get(channelId);
      if (!group || group.disbanded) return Reason.channelNotExist;
      if (!world.isMember(group, uid)) return Reason.subscriberNotExist;
      if (group.blacklist.has(uid)) return Reason.inBlacklist;
      const role = group.members.get(uid)?.role ?? 0;
      if (group.forbidden === 1 && role === 0) return Reason.notAllowSend;
      return Reason.success;
    }
    return Reason.success;
  }

  sendack(link: Link, ack: SendackPacket): void {
    const delay = this.faults.linkFault("delay_sendack", link.uid)?.ms ?? 0;
    const write = () => link.write(encodePacket(ack, link.version));
    if (delay > 0) setTimeout(write, delay);
    else write();
  }

  /** RECV of a message to every connected participant but the link it came from. */
  deliver(message: Message, except?: Link): void {
    const uids = new Set(this.world.participants(message.key));
    for (const link of this.links) {
      if (link === except || !link.connected || link.closed) continue;
      const subscribed = link.subscriptions.has(`${message.channelType}:${message.channelId}`);
      if (!uids.has(link.uid) && !subscribed) continue;
      link.write(link.recvBytes(message, this.world.viewChannelId(message, link.uid)));
    }
  }

  /**
   * The RECVs of several messages to every connected link that would get each of them (only
   * `uid`'s links when given), each link's in one WebSocket message, in the order given; a
   * message may come again or after a newer one. Gives how many links got some.
   */
  deliverTogether(messages: Message[], uid?: string): number {
    let reached = 0;
    for (const link of this.links) {
      if (!link.connected || link.closed || (uid !== undefined && link.uid !== uid)) continue;
      const frames: Buffer[] = [];
      for (const message of messages) {
        const subscribed = link.subscriptions.has(`${message.channelType}:${message.channelId}`);
        if (!this.world.participants(message.key).includes(link.uid) && !subscribed) continue;
        frames.push(link.recvBytes(message, this.world.viewChannelId(message, link.uid)));
      }
      if (frames.length === 0) continue;
      link.write(Buffer.concat(frames));
      reached++;
    }
    return reached;
  }

  /** A system command (content type 99) to the given users, in the channel each of them sees. */
  command(
    uids: Iterable<string>,
    cmd: string,
    param: Record<string, unknown>,
    channelFor: (uid: string) => { id: string; type: number },
    fromUid = "",
  ): void {
    for (const uid of new Set(uids)) {
      const links = this.linksOf(uid);
      if (links.length === 0) continue;
      const channel = channelFor(uid);
      const message = this.world.transientMessage({
        fromUid,
        channelId: channel.id,
        channelType: channel.type,
        payloadText: JSON.stringify({ type: 99, cmd, param }),
        clientMsgNo: `cmd_${cmd}_${Date.now()}`,
      });
      for (const link of links) link.write(link.recvBytes(message, channel.id));
    }
  }

  recordRecvack(link: Link, p: RecvackPacket): void {
    this.recvacks.push({
      uid: link.uid,
      link: link.id,
      message_id: p.messageId.toString(),
      message_seq: p.messageSeq,
      flags: { reddot: p.flags.reddot, sync_once: p.flags.syncOnce, no_persist: p.flags.noPersist },
      at: Date.now(),
    });
  }

  kick(uid: string, reasonCode: number, reason: string): number {
    const links = this.linksOf(uid);
    for (const link of links) link.disconnect(reasonCode, reason);
    return links.length;
  }

  closeLinks(uid: string | undefined): number {
    const links = [...this.links].filter((l) => uid === undefined || l.uid === uid);
    for (const link of links) link.close();
    return links.length;
  }

  closeAll(): void {
    for (const link of [...this.links]) link.close();
  }
}
