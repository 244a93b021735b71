// The REST records of the service (snake_case), built from the world for one viewer.

import { GROUP, PERSON, type Group, type Member, type Message, type World } from "./world.ts";

function parsePayload(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return { type: 0 };
  }
}

export function messageExtraRecord(
  m: Message,
  viewer: string,
  world: World,
): Record<string, unknown> {
  const readers = [...m.readers].filter((u) => u !== m.fromUid);
  const audience = world.participants(m.key).filter((u) => u !== m.fromUid).length;
  const record: Record<string, unknown> = {
    message_id: m.messageId,
    message_id_str: m.messageId.toString(),
    message_seq: m.messageSeq,
    channel_id: world.viewChannelId(m, viewer),
    channel_type: m.channelType,
    readed: m.readers.has(viewer) ? 1 : 0,
    readed_at: 0,
    readed_count: readers.length,
    unread_count: Math.max(0, audience - readers.length),
    revoke: m.revoked ? 1 : 0,
    revoker: m.revoker,
    is_mutual_deleted: 0,
    extra_version: m.extraVersion,
    edited_at: m.editedAt,
    extra: {},
  };
  if (m.editedContent !== undefined) record.content_edit = parsePayload(m.editedContent);
  return record;
}

export function messageRecord(m: Message, viewer: string, world: World): Record<string, unknown> {
  const record: Record<string, unknown> = {
    header: {
      no_persist: m.header.noPersist ? 1 : 0,
      red_dot: m.header.reddot ? 1 : 0,
      sync_once: m.header.syncOnce ? 1 : 0,
    },
    setting: m.setting,
    message_id: m.messageId,
    message_idstr: m.messageId.toString(),
    message_seq: m.messageSeq,
    client_msg_no: m.clientMsgNo,
    client_seq: m.clientSeq,
    from_uid: m.fromUid,
    channel_id: world.viewChannelId(m, viewer),
    channel_type: m.channelType,
    expire: 0,
    timestamp: m.timestamp,
    payload: parsePayload(m.payloadText),
    revoke: m.revoked ? 1 : 0,
    is_deleted: m.deletedFor.has(viewer) ? 1 : 0,
  };
  if (m.revoked || m.editedContent !== undefined || m.readers.size > 0 || m.extraVersion > 0) {
    record.message_extra = messageExtraRecord(m, viewer, world);
  }
  return record;
}

export function userRecord(
  world: World,
  uid: string,
  viewer: string,
): Record<string, unknown> | undefined {
  const u = world.users.get(uid);
  if (!u) return undefined;
  const friend = world.friends.get(viewer)?.get(uid);
  const settings = world.users.get(viewer)?.settings.get(uid) ?? {};
  const conv = world.conversations.get(viewer)?.get(world.keyOf(viewer, uid, PERSON));
  return {
    uid: u.uid,
    name: u.name,
    username: u.uid,
    short_no: u.short_no,
    sex: u.sex,
    category: u.category,
    avatar_version: u.avatar_version,
    logo: "",
    remark: friend && friend.is_deleted === 0 ? friend.remark : "",
    follow: world.isFriend(viewer, uid) ? 1 : 0,
    status: world.users.get(viewer)?.blacklist.has(uid) ? 2 : 1,
    be_deleted: 0,
    be_blacklist: u.blacklist.has(viewer) ? 1 : 0,
    mute: Number(settings.mute ?? conv?.mute ?? 0),
    stick: Number(settings.top ?? conv?.stick ?? 0),
    top: Number(settings.top ?? conv?.stick ?? 0),
    receipt: Number(settings.receipt ?? 0),
    robot: 0,
    online: u.online ? 1 : 0,
    last_offline: u.last_offline,
    vercode: `vc_${u.uid}`,
    source_desc: friend ? "通过搜索添加" : "",
    created_at: friend?.created_at ?? "",
    extra: { ...u.extra, short_no: u.short_no, sex: u.sex },
  };
}

export function groupRecord(
  world: World,
  group: Group,
  viewer: string,
  origin = "",
): Record<string, unknown> {
  const settings = group.settings.get(viewer) ?? {};
  return {
    group_no: group.group_no,
    group_type: 0,
    name: group.name,
    notice: group.notice,
    logo: "",
    avatar_version: group.avatar_version,
    remark: String(settings.remark ?? ""),
    mute: Number(settings.mute ?? 0),
    top: Number(settings.top ?? 0),
    stick: Number(settings.top ?? 0),
    save: Number(settings.save ?? 0),
    show_nick: Number(settings.show_nick ?? 0),
    forbidden: group.forbidden,
    invite: group.invite,
    forbidden_add_friend: Number(group.extra.forbidden_add_friend ?? 0),
    receipt: Number(settings.receipt ?? 0),
    status: group.disbanded ? 2 : 1,
    member_count: world.activeMembers(group).length,
    creator: group.owner,
    role: group.members.get(viewer)?.role ?? 0,
    quit: world.isMember(group, viewer) ? 0 : 1,
    version: group.version,
    created_at: group.created_at,
    video_url: group.video_url.replaceAll("{origin}", origin),
    extra: { ...group.extra },
  };
}

export function memberRecord(world: World, group: Group, m: Member): Record<string, unknown> {
  const u = world.users.get(m.uid);
  return {
    id: m.version,
    uid: m.uid,
    group_no: group.group_no,
    name: u?.name ?? m.uid,
    remark: m.remark,
    role: m.role,
    version: m.version,
    is_deleted: m.is_deleted,
    status: m.status,
    vercode: `vc_${m.uid}`,
    invite_uid: m.invite_uid,
    robot: 0,
    forbidden_expir_time: 0,
    avatar_version: u?.avatar_version ?? 0,
    created_at: m.created_at,
    updated_at: m.created_at,
  };
}

/** Channel information of `channels/{id}/{type}`. */
export function channelRecord(
  world: World,
  channelId: string,
  channelType: number,
  viewer: string,
): Record<string, unknown> | undefined {
  if (channelType === PERSON) {
    const user = userRecord(world, channelId, viewer);
    if (!user) return undefined;
    return {
      channel: { channel_id: channelId, channel_type: PERSON },
      parent_channel: null,
      name: user.name,
      logo: "",
      remark: user.remark,
      status: user.status,
      online: user.online,
      last_offline: user.last_offline,
      receipt: user.receipt,
      robot: 0,
      category: user.category,
      stick: user.stick,
      mute: user.mute,
      show_nick: 0,
      follow: user.follow,
      be_deleted: user.be_deleted,
      be_blacklist: user.be_blacklist,
      notice: "",
      save: 0,
      forbidden: 0,
      invite: 0,
      device_flag: 0,
      extra: { ...(user.extra as object), vercode: user.vercode, source_desc: user.source_desc },
    };
  }
  if (channelType === GROUP) {
    const group = world.groups.get(channelId);
    if (!group) return undefined;
    const g = groupRecord(world, group, viewer);
    return {
      channel: { channel_id: channelId, channel_type: GROUP },
      parent_channel: null,
      name: g.name,
      logo: "",
      remark: g.remark,
      status: g.status,
      online: 0,
      last_offline: 0,
      receipt: g.receipt,
      robot: 0,
      category: "",
      stick: g.stick,
      mute: g.mute,
      show_nick: g.show_nick,
      follow: 0,
      be_deleted: 0,
      be_blacklist: 0,
      notice: g.notice,
      save: g.save,
      forbidden: g.forbidden,
      invite: g.invite,
      device_flag: 0,
      extra: {
        ...(g.extra as object),
        group_type: 0,
        forbidden_add_friend: Number(group.extra.forbidden_add_friend ?? 0),
        member_count: g.member_count,
        role: g.role,
        quit: g.quit,
        creator: g.creator,
      },
    };
  }
  return undefined;
}

export function conversationExtraRecord(
  key: string,
  channelId: string,
  channelType: number,
  world: World,
  viewer: string,
): Record<string, unknown> {
  const conv = world.conversation(viewer, key);
  return {
    uid: viewer,
    channel_id: channelId,
    channel_type: channelType,
    browse_to: conv.browse_to,
    keep_message_seq: conv.keep_message_seq,
    keep_offset_y: conv.keep_offset_y,
    draft: conv.draft,
    version: conv.extraVersion,
  };
}
