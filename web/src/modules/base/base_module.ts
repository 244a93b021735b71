// The first feature module: content classes and cells, the IM listeners that keep the client's
// state current, and the base entries of the application's extension points.

import { createCellFactory } from "../../chat/cells/cell_factory";
import { StickerStore } from "../../chat/input/emoji/sticker_store";
import type { ConversationContext } from "../../chat/screen/conversation_context";
import { TypingManager } from "../../services/typing/typing_manager";
import { registerChannelSettingRows } from "../../channel_settings";
import { inputEditPush } from "../../ui/list_items/input_edit_push";
import { EndpointCategory, EndpointID } from "../../core/endpoint_manager";
import { FriendApplyState } from "../../core/friend_applys";
import type { Module } from "../../core/module_manager";
import { dataLayer } from "../../core/data_source_module";
import { RUZoz } from "../../core/ruzoz";
import { DefaultEmojiService } from "../../data/emoji";
import type { MessageWrap } from "../../data/message_wrap";
import { REDAD } from "../../im/client";
import { ConversationAction } from "../../im/managers/conversation";
import { Channel, ChannelTypeGroup } from "../../im/model/channel";
import { registerAppContents } from "../../im/model/content_manager";
import type { Message } from "../../im/model/message";
import { consoleLogger } from "../../lib/log";
import { IdleQueue } from "../../lib/idle_queue";
import { ConnectStatus } from "../../im/connection/connect_status";
import { invoke } from "../../native";
import { notifyForMessage, tipsAudio, tipsAudioPreparation } from "../../windows/notify";
import { fileURL, pageCellServices } from "../../chat/screen/cell_services.page";
import { fetchStickerJSON, lightLottiePlayer } from "../../chat/cells/sticker/lottie_player";
import { cellsOfFactory, installCellFactory } from "./cells";
import { registerChatMenu } from "./chat_menu";
import { baseContextMenus, pagePictureActions, writeClipboardText } from "./context_menus";
import {
  acknowledgedLastMessage,
  onBaseMessage,
  type MessageListenerDeps,
  onBaseSendAck,
  onOwnChannelInfo,
} from "./message_listeners";
import { handleSystemCommand, type CommandDeps } from "./system_commands";
import { baseToolbars } from "./toolbars";
import { registerUserInfoSections } from "./user_info_sections";

const log = consoleLogger("【BaseModule】");

export class BaseModule implements Module {
  private readonly client: () => REDAD;
  /** What the page makes ahead of the first received message, in idle time. */
  private readonly warmUp = new IdleQueue();

  constructor(client: () => REDAD = () => REDAD.shared()) {
    this.client = client;
  }

  id(): string {
    return "base";
  }

  init(): void {
    RUZoz.apiClient.logoutCallback = () => void RUZoz.shared.logout();
    RUZoz.emojiService = DefaultEmojiService.shared;
    RUZoz.endpointManager.setMethod(EndpointID.emojiService, () => DefaultEmojiService.shared);
    // The base cells are the page's own; what other modules register is asked by the page's
    // factory, never from here (that would ask this factory again).
    installCellFactory(
      RUZoz.messageManager,
      cellsOfFactory(createCellFactory({ ...pageCellServices(), registered: undefined })),
    );
    const im = this.client();
    registerAppContents(im.messageContentManager);
    im.chatManager.addCMDListener((message) => {
      handleSystemCommand(message, this.commandDeps());
    });
    im.chatManager.addMessageListener((message) => this.onMessage(message));
    // the page that links (the main window's) makes the message sound in idle time right after
    // it links, not when the first message of a burst arrives
    const prepareSound = (status: ConnectStatus) => {
      if (status !== ConnectStatus.Connected) return;
      im.connectManager.removeConnectStatusListener(prepareSound);
      for (const step of tipsAudioPreparation()) this.warmUp.add(step);
    };
    im.connectManager.addConnectStatusListener(prepareSound);
    im.chatManager.addMessageStatusListener((ack) =>
      onBaseSendAck(ack, {
        findMessageWithClientSeq: (seq) => this.findMessageWithClientSeq(seq),
        hasViewerImage: (url, channelId) => this.hasViewerImage(url, channelId),
        addViewerImage: (entry) => RUZoz.showImages.addImage({ ...entry }),
        logger: log,
      }),
    );
    im.channelManager.addListener((info) => onOwnChannelInfo(info, RUZoz.loginInfo));
    this.registerExtensions();
  }

  /** The open conversation's last message when it is the user's send with that client sequence. */
  findMessageWithClientSeq(clientSeq: number): Message | undefined {
    const open = RUZoz.shared.openChannel;
    if (!open) return undefined;
    const channel = new Channel(open.channelID, open.channelType);
    const last = this.client().conversationManager.findConversation(channel)?.lastMessage;
    return acknowledgedLastMessage(clientSeq, channel, last, RUZoz.loginInfo.uid ?? "");
  }

  tipsAudio(): void {
    tipsAudio();
  }

  inputEditPush(...args: Parameters<typeof inputEditPush>): void {
    inputEditPush(...args);
  }

  private hasViewerImage(url: string, channelId: string): boolean {
    return RUZoz.showImages.getImagesByChannel(channelId).some((e) => e.url === url);
  }

  /** What every received message's listener uses, made once rather than for each message. */
  private readonly messageDeps: MessageListenerDeps = {
    addViewerImage: (entry) => RUZoz.showImages.addImage({ ...entry }),
    hasViewerImage: (url, channelId) => this.hasViewerImage(url, channelId),
    hasTyping: (channel) => TypingManager.shared.hasTyping(channel),
    removeTyping: (channel) => TypingManager.shared.removeTyping(channel),
    fetchChannelInfo: (channel) => void this.client().channelManager.fetchChannelInfo(channel),
    syncMembers: (channel) => void this.client().channelManager.syncSubscribes(channel),
    notify: (m) => notifyForMessage(m),
    logger: log,
  };

  private onMessage(message: Message): void {
    onBaseMessage(message, this.messageDeps);
  }

  private commandDeps(): CommandDeps {
    const im = this.client();
    const conversations = im.conversationManager;
    return {
      fetchChannelInfo: (channel) => void im.channelManager.fetchChannelInfo(channel),
      addTyping: (channel, uid, name) => TypingManager.shared.addTyping(channel, uid, name),
      renewAvatarTag: (channel) => RUZoz.shared.changeChannelAvatarTag(channel),
      setConversationUnread: (channel, unread) => {
        const conversation = conversations.findConversation(channel);
        if (!conversation) return false;
        conversation.unread = unread;
        conversations.notifyConversationListeners(conversation, ConversationAction.update);
        return true;
      },
      closeConversation: (channel) =>
        dataLayer().conversationProvider.conversationClosedElsewhere(channel),
      addFriendRequest: (request) => {
        const applys = RUZoz.shared.friendApplys;
        applys.addFriendApply({
          uid: request.uid,
          to_name: request.name,
          remark: request.remark,
          token: request.token,
          status: FriendApplyState.apply,
          unread: true,
          createdAt: request.createdAt,
        });
        applys.setFriendApplysUnreadCount().catch(() => {});
      },
      playSound: () => tipsAudio(),
      syncContacts: () =>
        void RUZoz.dataSource.contactsSync().catch((e: unknown) => log.warn("同步联系人失败", e)),
      markFriendRequestAccepted: (toUID) => {
        const applys = RUZoz.shared.friendApplys;
        const found = applys.getFriendApplys().find((a) => a.uid === toUID);
        if (!found) return;
        applys.updateFriendApply({ ...found, status: FriendApplyState.accepted, unread: false });
        RUZoz.endpointManager.invokes(EndpointCategory.friendApplyDataChange);
      },
      syncMembers: (channel) => void im.channelManager.syncSubscribes(channel),
      setOnline: (uid, online, now) => {
        const info = im.channelManager.getChannelInfo(new Channel(uid, 1));
        if (!info) return false;
        info.online = online;
        if (!online) info.lastOffline = now;
        im.channelManager.notifyListeners(info);
        return true;
      },
      syncConversationExtras: () => void conversations.syncExtra(),
      syncReminders: () => void im.reminderManager.sync(),
      revokeLastMessage: (channel, messageID, revoker) => {
        const conversation = conversations.findConversation(channel);
        const last = conversation?.lastMessage;
        if (!conversation || !last || !messageID || last.messageID !== messageID) return false;
        last.remoteExtra.revoke = true;
        last.remoteExtra.revoker = revoker;
        conversations.notifyConversationListeners(conversation, ConversationAction.update);
        return true;
      },
      notifyContacts: () => RUZoz.dataSource.notifyContactsChange(),
      now: () => Date.now() / 1000,
      logger: log,
    };
  }

  private registerExtensions(): void {
    registerChatMenu();
    registerUserInfoSections();
    registerChannelSettingRows();
    const im = this.client();
    for (const entry of baseContextMenus({
      imageURL: (path) => fileURL(path),
      fileURL,
      ...pagePictureActions,
      writeText: (text) => writeClipboardText(text),
      revokeSecond: () => RUZoz.remoteConfig.revokeSecond,
      myRole: (message: MessageWrap) =>
        message.channel.channelType === ChannelTypeGroup
          ? im.channelManager.getSubscribeOfMe(message.channel)?.role
          : undefined,
      now: () => Date.now() / 1000,
      notForwardable: () => RUZoz.shared.notSupportForward,
    })) {
      RUZoz.endpoints.registerMessageContextMenus(
        entry.sid,
        (message, context) =>
          entry.provider(message as MessageWrap, context as ConversationContext),
        entry.sort,
      );
    }
    const stickers = new StickerStore({ get: (path) => RUZoz.apiClient.get(path), logger: log });
    for (const toolbar of baseToolbars({
      invoke: (cmd) => invoke(cmd),
      emoji: {
        emoji: () => DefaultEmojiService.shared.getAllEmoji(),
        stickers,
        fileURL,
        fetchAnimation: fetchStickerJSON,
        player: lightLottiePlayer,
      },
    })) {
      RUZoz.endpoints.registerChatToolbar(
        toolbar.sid,
        (context) => toolbar.render(context as ConversationContext),
        toolbar.sort,
      );
    }
  }
}
