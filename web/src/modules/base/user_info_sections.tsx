// The base sections of the user page (never on the user's own page): the remark and the way
// into the group, unfriending and the blacklist, where the friend came from, the blacklist tip.

import { TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { dataLayer } from "../../core/data_source_module";
import { EndpointID } from "../../core/endpoint_manager";
import { RUZoz } from "../../core/ruzoz";
import { Row, Section } from "../../core/section_manager";
import { confirmFirst } from "../../core/section_rows";
import { SubscriberStatus, UserRelation } from "../../data/constants";
import { REDAD } from "../../im/client";
import type { ChannelInfo, Subscriber } from "../../im/managers/channel_info";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { Conversation } from "../../im/managers/conversation";
import { Message } from "../../im/model/message";
import { consoleLogger } from "../../lib/log";
import { CacheService } from "../../services/cache/cache_service";
import { channelToConvId } from "../../services/cache/conversions";
import { errorText } from "../../ui/error_text";
import { showToast } from "../../ui/toast";

export interface UserInfoRouteData {
  uid: string;
  channelInfo?: ChannelInfo;
  fromChannel?: Channel;
  fromSubscriberOfUser?: Subscriber;
  isSelf?: boolean;
  refresh?(): void;
}

const log = consoleLogger("【BaseModule】");

function orgField(info: ChannelInfo | undefined, key: string): unknown {
  return info?.orgData?.[key];
}

/** "进群方式": the join date, then the inviter ("邀请入群") or "加入群聊". */
export function joinWayText(
  member: Subscriber,
  inviterTitle: (uid: string) => string | undefined,
): string {
  const created = member.orgData?.created_at;
  const date = typeof created === "string" ? created.slice(0, 10) : "";
  const invite = member.orgData?.invite_uid;
  if (typeof invite === "string" && invite) {
    const title = inviterTitle(invite);
    return title ? `${date} ${title}邀请入群` : date;
  }
  return `${date}加入群聊`;
}

export function unfriendConfirmText(displayName: string): string {
  return `将联系人"${displayName}"删除，同时删除与该联系人的聊天记录`;
}

function InfoRow({
  title,
  value,
  onClick,
  danger,
}: {
  title: string;
  value?: string;
  onClick?(): void;
  danger?: boolean;
}): ReactNode {
  return (
    <button
      type="button"
      disabled={!onClick}
      onClick={onClick}
      className={`flex h-11 w-full items-center justify-between px-4 text-left text-sm transition enabled:hover:bg-[var(--vn-hover)] ${
        danger ? "text-[var(--vn-danger)]" : "text-[var(--vn-text)]"
      }`}
    >
      <span>{title}</span>
      {value !== undefined && (
        <span className="truncate pl-4 text-[var(--vn-text-secondary)]">{value}</span>
      )}
    </button>
  );
}

function row(props: Parameters<typeof InfoRow>[0]): Row {
  return new Row(() => <InfoRow {...props} />);
}

function report(error: unknown, fallback = "操作失败"): void {
  showToast("error", errorText(error, fallback));
}

function displayNameOf(data: UserInfoRouteData): string {
  const remark = orgField(data.channelInfo, "remark");
  return (typeof remark === "string" && remark) || data.channelInfo?.title || data.uid;
}

export interface UnfriendDeps {
  /** DELETE `friends/{uid}`. */
  deleteFriend(): Promise<unknown>;
  findConversation(channel: Channel): Conversation | undefined;
  removeConversation(channel: Channel): void;
  fetchChannelInfo(channel: Channel): void;
  /** The highest sequence the store knows of the channel (of its messages and its last one). */
  storedLastSeq(channel: Channel): Promise<number>;
  /** POST `message/offset`: the service forgets the channel's messages up to `seq`. */
  clearOffset(channel: Channel, seq: number): Promise<void>;
  /** Removes the channel's messages from the local store. */
  deleteStoredMessages(channel: Channel): Promise<void>;
  clearChannelMessages(channel: Channel): void;
  /** Shows the service's message, else `fallback`. */
  report(error: unknown, fallback: string): void;
}

/**
 * "解除好友关系" once confirmed: the friend goes, and with them the history of their conversation:
 * the service's clearing point and the stored messages, as the conversation list's "清空聊天记录"
 * clears them, so that neither the next sync nor reopening the person brings them back. The
 * clearing point is the highest sequence known of the person: the conversation's last message
 * may have none (sent outside the person's open screen) while the store learnt it. When the
 * service refuses it, its message is shown and the history stays on this device as it stays
 * on the service.
 */
export async function unfriend(deps: UnfriendDeps, uid: string): Promise<boolean> {
  try {
    await deps.deleteFriend();
  } catch (error) {
    deps.report(error, "操作失败");
    return false;
  }
  const channel = new Channel(uid, ChannelTypePerson);
  const conversation = deps.findConversation(channel);
  const stored = await deps.storedLastSeq(channel).catch((error: unknown) => {
    log.warn("读取本地消息序号失败", error);
    return 0;
  });
  const seq = Math.max(conversation?.lastMessage?.messageSeq ?? 0, stored);
  if (conversation || seq > 0) {
    try {
      await deps.clearOffset(channel, seq);
    } catch (error) {
      deps.report(error, "清空聊天记录失败");
      deps.fetchChannelInfo(channel);
      return true;
    }
    await deps.deleteStoredMessages(channel).catch((error: unknown) => {
      log.warn("删除本地消息失败", error);
    });
    if (conversation) deps.removeConversation(channel);
  }
  deps.clearChannelMessages(channel);
  deps.fetchChannelInfo(channel);
  return true;
}

/** What the provider's clearing takes: the channel, and its last message at `seq`. */
function clearingOf(channel: Channel, seq: number): Conversation {
  const conversation = new Conversation();
  conversation.channel = channel;
  const last = new Message();
  last.channel = channel;
  last.messageSeq = seq;
  conversation.lastMessage = last;
  return conversation;
}

export function registerUserInfoSections(client: () => REDAD = () => REDAD.shared()): void {
  RUZoz.shared.userInfoRegister("userinfo.remark", (param) => {
    const data = param as UserInfoRouteData;
    if (data.isSelf) return undefined;
    const rows = [
      row({ title: "设置备注", onClick: () => RUZoz.mittBus.emit("userinfo-show-remark-edit") }),
    ];
    const member = data.fromSubscriberOfUser;
    if (member) {
      const channels = client().channelManager;
      const inviterTitle = (uid: string) => {
        const channel = new Channel(uid, ChannelTypePerson);
        const info = channels.getChannelInfo(channel);
        if (!info) void channels.fetchChannelInfo(channel);
        return info?.title;
      };
      rows.push(row({ title: "进群方式", value: joinWayText(member, inviterTitle) }));
    }
    return new Section(undefined, undefined, rows);
  });

  RUZoz.shared.userInfoRegister("userinfo.others", (param) => {
    const data = param as UserInfoRouteData;
    if (data.isSelf) return undefined;
    const uid = data.uid;
    const rows: Row[] = [];
    const afterContacts = () => void RUZoz.dataSource.contactsSync().catch(() => {});
    if (orgField(data.channelInfo, "follow") === UserRelation.friend) {
      rows.push(
        row({
          title: "解除好友关系",
          danger: true,
          onClick: () =>
            confirmFirst(unfriendConfirmText(displayNameOf(data)), () => {
              void unfriend(
                {
                  deleteFriend: () => RUZoz.apiClient.delete(`friends/${encodeURIComponent(uid)}`),
                  findConversation: (channel) =>
                    client().conversationManager.findConversation(channel),
                  removeConversation: (channel) =>
                    client().conversationManager.removeConversation(channel),
                  fetchChannelInfo: (channel) =>
                    void client().channelManager.fetchChannelInfo(channel),
                  storedLastSeq: async (channel) =>
                    (await CacheService.shared.getLastMessageSeq(channelToConvId(channel))) ?? 0,
                  clearOffset: (channel, seq) =>
                    dataLayer().conversationProvider.clearConversationMessages(
                      clearingOf(channel, seq),
                    ),
                  deleteStoredMessages: (channel) =>
                    CacheService.shared.deleteMessagesByConversation(channelToConvId(channel)),
                  clearChannelMessages: (channel) =>
                    void RUZoz.endpointManager.invoke(EndpointID.clearChannelMessages, channel),
                  report,
                },
                uid,
              ).then((done) => {
                if (done) data.refresh?.();
              });
            }),
        }),
      );
    }
    const blacklisted = orgField(data.channelInfo, "status") === SubscriberStatus.blacklist;
    rows.push(
      blacklisted
        ? row({
            title: "拉出黑名单",
            onClick: () => {
              RUZoz.apiClient
                .delete(`user/blacklist/${encodeURIComponent(uid)}`)
                .then(afterContacts, report);
            },
          })
        : row({
            title: "拉入黑名单",
            onClick: () =>
              confirmFirst("加入黑名单，你将不再收到对方的消息。", () => {
                RUZoz.apiClient
                  .post(`user/blacklist/${encodeURIComponent(uid)}`)
                  .then(afterContacts, report);
              }),
          }),
    );
    return new Section(undefined, undefined, rows);
  });

  RUZoz.shared.userInfoRegister("userinfo.source", (param) => {
    const data = param as UserInfoRouteData;
    if (data.isSelf || orgField(data.channelInfo, "follow") !== UserRelation.friend)
      return undefined;
    const source = orgField(data.channelInfo, "source_desc");
    return new Section(undefined, undefined, [
      row({ title: "来源", value: typeof source === "string" ? source : "" }),
    ]);
  });

  RUZoz.shared.userInfoRegister("userinfo.blacklist.tip", (param) => {
    const data = param as UserInfoRouteData;
    if (data.isSelf || orgField(data.channelInfo, "status") !== SubscriberStatus.blacklist)
      return undefined;
    return new Section(undefined, undefined, [
      new Row(() => (
        <div className="flex items-center justify-center gap-1 py-3 text-xs text-[var(--vn-text-secondary)]">
          <TriangleAlert size={14} className="text-[var(--vn-danger)]" />
          已添加至黑名单，你将不再收到对方的消息
        </div>
      )),
    ]);
  });
}
