// The application object: the shared services as static members, the signed-in session's
// start, and the registries that feature modules plug their screens into.

import { Channel } from "../im/model/channel";
import { APIClient } from "../api";
import { consoleLogger } from "../lib/log";
import { LoginInfo, StorageKeys, StorageService } from "../storage";
import { Avatars } from "./avatar";
import type { BaseContext } from "./base_context";
import { DataSource } from "./data_source";
import { deviceModelOf, deviceNameOf, loadDeviceId } from "./device";
import { EndpointCommon } from "./endpoint_common";
import { EndpointCategory, EndpointManager, type EndpointHandler } from "./endpoint_manager";
import { createEventBus } from "./event_bus";
import { FriendApplys } from "./friend_applys";
import { ConnectStatus, REASON_AUTH_FAIL, noImLink, type ChannelRef, type ImLink } from "./im_link";
import { MenusManager } from "./menus_manager";
import { MessageManager } from "./message_manager";
import { ModuleManager, type Module } from "./module_manager";
import { ProviderListener } from "../data/provider_listener";
import type { DefaultEmojiService } from "../data/emoji";
import { registerWrapContext } from "../data/wrap_context";
import type { DataLayer } from "../services/datasource/data_layer";
import { ContextRouteManager, RouteManager } from "./route_manager";
import { SectionManager, type Row, type Section } from "./section_manager";
import { ShowImages } from "./show_images";
import { ThemeMode, VnConfig, VnRemoteConfig } from "./vn_config";
import type { NativeCommands } from "./native_commands";
import { nativeCommands } from "./native_commands";

const log = consoleLogger("【RUZoz】");

/** The session work of later layers (sync layer, prohibited words), installed by their modules. */
export interface SessionServices {
  /**
   * Puts the channel information the user's store keeps into the IM client's cache: the
   * messages the link delivers as it connects find a muted channel muted.
   */
  cacheStoredChannelInfo(): Promise<void>;
  startSync(): void;
  stopSync(): void;
  syncProhibitWords(): void;
}

const noSessionServices: SessionServices = {
  cacheStoredChannelInfo: async () => {},
  startSync: () => {},
  stopSync: () => {},
  syncProhibitWords: () => {},
};

export class RUZoz extends ProviderListener {
  static readonly endpointManager = EndpointManager.shared;
  static readonly route = RouteManager.shared;
  static readonly routeLeft = new ContextRouteManager();
  static readonly routeRight = new ContextRouteManager();
  static readonly menus = MenusManager.shared;
  static readonly apiClient = APIClient.shared;
  static readonly loginInfo = new LoginInfo();
  static readonly mittBus = createEventBus();
  static readonly remoteConfig = new VnRemoteConfig();
  static readonly messageManager = new MessageManager();
  static readonly sectionManager = new SectionManager();
  static readonly dataSource = new DataSource();
  /** The emoji service of the data layer (set by the base module). */
  static emojiService: DefaultEmojiService | undefined;
  /** The main window's data layer over the IM client, the store and the REST client (built by
   * the data-source module). */
  static dataLayer: DataLayer | undefined;
  /** The IM client as the core uses it. */
  static im: ImLink = noImLink;
  /** The native commands the core calls (tests replace them). */
  static native: NativeCommands = nativeCommands;
  static session: SessionServices = noSessionServices;

  static readonly shared: RUZoz = new RUZoz();
  static readonly config = new VnConfig(StorageService.shared, () => RUZoz.shared.notifyListener());
  static readonly endpoints = new EndpointCommon({
    endpoints: EndpointManager.shared,
    routeRight: RUZoz.routeRight,
    conversation: (channel) => {
      const found = RUZoz.im.findConversation(new Channel(channel.channelID, channel.channelType));
      return found && { unread: found.unread, lastMessageSeq: found.lastMessage?.messageSeq };
    },
    opened: (channel) => {
      RUZoz.shared.openChannel = channel;
    },
  });

  private static showImagesInstance: ShowImages | undefined;
  /** Created on first use: it reads local storage. */
  static get showImages(): ShowImages {
    RUZoz.showImagesInstance ??= new ShowImages(StorageService.shared, RUZoz.mittBus);
    return RUZoz.showImagesInstance;
  }

  readonly messageDeleteListeners: ((message: unknown, extra: unknown) => void)[] = [];
  readonly notSupportForward: number[] = [];
  wsaddrs: string[] = [];
  addrUsed = false;
  deviceId = "";
  deviceName = "";
  deviceModel = "";
  isLoggingOut = false;
  private openChannelValue: ChannelRef | undefined;
  private readonly openChannelWatchers = new Set<() => void>();
  /** The main screen's shared dialogs (set by the main layout while it is mounted). */
  baseContext: BaseContext | undefined;
  private notificationOff = false;
  /** Counts the session start-ups: a start-up that a later one followed is no longer current. */
  private startUps = 0;
  private stopStatusWatch: (() => void) | undefined;
  private stopWrapContext: (() => void) | undefined;
  /** Signs the user out (installed by the sign-in module); the next login window shows the error given. */
  logoutHandler: (signInError?: string) => Promise<void> = async () => {};

  readonly avatars = new Avatars({
    storage: StorageService.shared,
    apiBase: () => RUZoz.apiClient.baseURL(),
    logoOf: (channel) =>
      RUZoz.im.getChannelInfo(new Channel(channel.channelID, channel.channelType))?.logo ||
      undefined,
    imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
  });

  readonly friendApplys = new FriendApplys({
    storage: StorageService.shared,
    uid: () => (RUZoz.loginInfo.isLogined() ? RUZoz.loginInfo.uid : undefined),
    get: (path) => RUZoz.apiClient.get(path),
    del: (path) => RUZoz.apiClient.delete(path),
    dataChanged: () => {
      RUZoz.endpointManager.invokes(EndpointCategory.friendApplyDataChange);
    },
    unreadCountChanged: (count) => RUZoz.mittBus.emit("friend-applys-unread-count", count),
  });

  /** The channel shown on the right. A change redraws only the views that watch it, never the
   * whole application: the opening of a conversation would otherwise draw every page again. */
  get openChannel(): ChannelRef | undefined {
    return this.openChannelValue;
  }

  set openChannel(channel: ChannelRef | undefined) {
    if (channel === this.openChannelValue) return;
    this.openChannelValue = channel;
    for (const watcher of [...this.openChannelWatchers]) watcher();
  }

  /** Calls `watcher` after every change of the open channel until the returned function runs. */
  watchOpenChannel(watcher: () => void): () => void {
    this.openChannelWatchers.add(watcher);
    return () => this.openChannelWatchers.delete(watcher);
  }

  get notificationIsClose(): boolean {
    return this.notificationOff;
  }

  set notificationIsClose(off: boolean) {
    this.notificationOff = off;
    StorageService.shared.setItem(StorageKeys.notificationIsClose, off ? "1" : "");
  }

  registerModule(module: Module): void {
    ModuleManager.shared.register(module);
  }

  isLogined(): boolean {
    return RUZoz.loginInfo.isLogined();
  }

  /** Once per page load. */
  startup(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): void {
    const storage = StorageService.shared;
    RUZoz.loginInfo.load();
    this.loadDeviceIdentity(userAgent);
    this.registerWrapContext();
    if (storage.getItem(StorageKeys.themeMode) === "1") RUZoz.config.themeMode = ThemeMode.dark;
    RUZoz.im.setAddressSource(() => this.imAddress());
    RUZoz.endpoints.addOnLogin(() => void this.startMain());
    if (this.isLogined()) void this.startMain();
    this.watchConnection();
    this.notificationOff = storage.getItem(StorageKeys.notificationIsClose) === "1";
    RUZoz.remoteConfig.startRequest((path) => RUZoz.apiClient.get(path));
  }

  /** The wraps read the signed-in user, image addresses and avatars from the application. */
  private registerWrapContext(): void {
    this.stopWrapContext?.();
    this.stopWrapContext = registerWrapContext({
      loginUID: () => RUZoz.loginInfo.uid ?? "",
      channelInfo: (channel) => RUZoz.im.getChannelInfo(channel),
      imageURL: (path) => RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path,
      avatarTag: (channel) => this.avatars.tag(channel),
      avatarChannel: (channel) => this.avatars.avatarChannel(channel),
    });
  }

  /**
   * The device identity sent with a sign-in code request. Start-up reads it; the sign-in screen
   * may ask for a code before start-up has run, so it reads it through here too.
   */
  loadDeviceIdentity(
    userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent,
  ): void {
    if (this.deviceId) return;
    this.deviceId = loadDeviceId(StorageService.shared);
    this.deviceName = deviceNameOf(userAgent);
    this.deviceModel = deviceModelOf(userAgent);
  }

  /**
   * Starts the signed-in session (main window only). After each wait it goes on only while the
   * same sign-in holds and no later start-up began: a sign-out while the user's store opened
   * leaves no session behind, and a sign-in as another user meanwhile gets its own start-up,
   * never this one's.
   */
  async startMain(): Promise<void> {
    const source = RUZoz.dataSource.commonDataSource;
    if (!source) return;
    const uid = RUZoz.loginInfo.uid;
    const token = RUZoz.loginInfo.token;
    const startUp = ++this.startUps;
    const current = () =>
      startUp === this.startUps &&
      this.isLogined() &&
      RUZoz.loginInfo.uid === uid &&
      RUZoz.loginInfo.token === token;
    if (uid) {
      try {
        await RUZoz.native.switchUserData(uid);
      } catch (error) {
        if (!current()) return;
        // Without the user's own store the session does not start: no sync, no IM link. The
        // user is signed out, and the login window shows why.
        log.error("切换用户数据失败", error);
        void this.logout(error instanceof Error ? error.message : String(error));
        return;
      }
      if (!current()) {
        log.info("用户数据打开时已退出登录，不再启动会话");
        return;
      }
      await RUZoz.session.cacheStoredChannelInfo();
      if (!current()) return;
    }
    RUZoz.session.startSync();
    this.connectIM();
    RUZoz.dataSource.contactsSync().catch((error: unknown) => log.warn("同步联系人失败", error));
    RUZoz.session.syncProhibitWords();
    RUZoz.apiClient
      .get(`/user/devices/${encodeURIComponent(this.deviceId)}`)
      .then((answer) => {
        const id = (answer as { id?: unknown } | null)?.id;
        if (!current()) return;
        if (id !== undefined && id !== null && id !== "") RUZoz.im.setDeviceId(String(id));
      })
      .catch(() => {});
  }

  connectIM(): void {
    const info = RUZoz.loginInfo;
    RUZoz.im.connect(info.uid ?? "", info.token ?? "");
  }

  /** `signInError`: why the session ended, shown by the next login window. */
  logout(signInError?: string): Promise<void> {
    return this.logoutHandler(signInError);
  }

  avatarChannel(channel: ChannelRef): string {
    return this.avatars.avatarChannel(channel);
  }
  avatarUser(uid: string): string {
    return this.avatars.avatarUser(uid);
  }
  avatarGroup(groupNo: string): string {
    return this.avatars.avatarGroup(groupNo);
  }
  avatarOrg(id: string): string {
    return this.avatars.avatarOrg(id);
  }
  changeChannelAvatarTag(channel?: ChannelRef): void {
    this.avatars.changeChannelAvatarTag(channel);
  }
  myUserAvatarChange(): void {
    const uid = RUZoz.loginInfo.uid;
    if (uid) this.avatars.changeChannelAvatarTag({ channelID: uid, channelType: 1 });
  }
  setChannelAvatarVersion(channel: ChannelRef, version: string | number): boolean {
    return this.avatars.setChannelAvatarVersion(channel, version);
  }

  channelSettingRegister(sid: string, handler: EndpointHandler, sort = 0): void {
    RUZoz.endpointManager.setMethod(sid, handler, {
      category: EndpointCategory.channelSetting,
      sort,
    });
  }
  channelSettings(param: unknown): Section[] {
    return RUZoz.endpointManager.invokes<Section>(EndpointCategory.channelSetting, param);
  }
  channelManageRegister(sid: string, handler: EndpointHandler): void {
    RUZoz.endpointManager.setMethod(sid, handler, { category: EndpointCategory.channelManage });
  }
  channelManages(param: unknown): Section[] {
    return RUZoz.endpointManager.invokes<Section>(EndpointCategory.channelManage, param);
  }
  /** User-info sections come in registration order: a sort argument is ignored. */
  userInfoRegister(sid: string, handler: EndpointHandler, _sort?: number): void {
    RUZoz.endpointManager.setMethod(sid, handler, { category: EndpointCategory.userInfo });
  }
  userInfos(param: unknown): Section[] {
    return RUZoz.endpointManager.invokes<Section>(EndpointCategory.userInfo, param);
  }
  chatMenusRegister(sid: string, handler: EndpointHandler, sort = 0): void {
    RUZoz.endpointManager.setMethod(sid, handler, {
      category: EndpointCategory.chatMenusPopover,
      sort,
    });
  }
  chatMenus<T = unknown>(param: unknown): T[] {
    return RUZoz.endpointManager.invokes<T>(EndpointCategory.chatMenusPopover, param);
  }
  /** Adds a row to the section that `sid` produces. */
  sectionAddRow(sid: string, row: Row, param: unknown): void {
    RUZoz.endpointManager.invoke<Section>(sid, param)?.rows.push(row);
  }

  addMessageDeleteListener(fn: (message: unknown, extra: unknown) => void): void {
    this.messageDeleteListeners.push(fn);
  }
  removeMessageDeleteListener(fn: (message: unknown, extra: unknown) => void): void {
    const at = this.messageDeleteListeners.indexOf(fn);
    if (at >= 0) this.messageDeleteListeners.splice(at, 1);
  }
  notifyMessageDeleteListener(message: unknown, extra: unknown): void {
    for (const fn of [...this.messageDeleteListeners]) fn(message, extra);
  }

  /** The IM address for the next connect: fetched when none is known yet. */
  private async imAddress(): Promise<string | undefined> {
    const source = RUZoz.dataSource.commonDataSource;
    if (!source) return undefined;
    if (this.wsaddrs.length === 0) {
      this.wsaddrs = (await source.imConnectAddrs()).filter((addr) => addr !== "");
    }
    const first = this.wsaddrs[0];
    if (first === undefined) return undefined;
    this.addrUsed = true;
    return first;
  }

  /** A kick or a refused token signs out; a lost link moves on to the next known address. */
  private watchConnection(): void {
    this.stopStatusWatch?.();
    this.stopStatusWatch = RUZoz.im.onStatus((status, reasonCode) => {
      if (
        status === ConnectStatus.ConnectKick ||
        (status === ConnectStatus.ConnectFail && reasonCode === REASON_AUTH_FAIL)
      ) {
        void this.logout();
        return;
      }
      if (status === ConnectStatus.Disconnect && this.addrUsed && this.wsaddrs.length > 1) {
        const first = this.wsaddrs.shift();
        if (first !== undefined) this.wsaddrs.push(first);
        this.addrUsed = false;
      }
    });
  }
}
