// The data-source feature module of the main window: builds the page's data layer over the IM
// client, the store and the REST client, fills the IM client's provider, installs the data
// sources into the application core and starts the sync layer with the signed-in session.

import { RUZoz } from "./ruzoz";
import type { Module } from "./module_manager";
import { REDAD } from "../im/client";
import type { Channel } from "../im/model/channel";
import { consoleLogger } from "../lib/log";
import { hasNativeBridge } from "../native/bridge";
import { invoke } from "../native/index";
import { showToast } from "../ui/toast";
import { AvatarCache } from "../services/avatar/avatar_cache";
import { CacheService } from "../services/cache/cache_service";
import { clientPort } from "../im/page_port";
import type { ChannelInfoListener } from "../im/port";
import { tokenForURL } from "../services/token_scope";
import type { MultipartAnswer } from "../services/upload/media_upload_task";
import type { AppPort } from "../services/datasource/app_port";
import { DataLayer } from "../services/datasource/data_layer";
import { directClient } from "../services/datasource/rest";

const log = consoleLogger("【DataSourceModule】");

function appPort(): AppPort {
  return {
    avatarUser: (uid) => RUZoz.shared.avatarUser(uid),
    setChannelAvatarVersion: (channel, version) =>
      RUZoz.shared.setChannelAvatarVersion(channel, version),
    loginUID: () => RUZoz.loginInfo.uid ?? "",
    apiURL: () => RUZoz.apiClient.config.apiURL,
    isDesktop: hasNativeBridge,
  };
}

/** The page's data layer (built by the module's `init`; built on first use otherwise). */
export function dataLayer(): DataLayer {
  RUZoz.dataLayer ??= buildDataLayer();
  return RUZoz.dataLayer;
}

function buildDataLayer(): DataLayer {
  const im = clientPort();
  return new DataLayer({
    rest: RUZoz.apiClient,
    direct: directClient(RUZoz.apiClient),
    cache: CacheService.shared,
    im,
    app: appPort(),
    uploadMultipart: (args) => invoke<MultipartAnswer>("upload_file_multipart", { ...args }),
    tokenFor: (url) => tokenForURL(url, RUZoz.loginInfo.token) ?? "",
    showError: (text) => {
      log.error(text);
      showToast("error", text);
    },
  });
}

export class DataSourceModule implements Module {
  id(): string {
    return "DataSource";
  }

  init(): void {
    log.info("初始化");
    const data = dataLayer();
    const client = REDAD.shared();
    data.install(client.config.provider);
    RUZoz.dataSource.commonDataSource = data.commonDataSource;
    RUZoz.dataSource.channelDataSource = data.channelDataSource;
    const previous = RUZoz.session;
    RUZoz.session = {
      cacheStoredChannelInfo: () => data.callbacks.cacheStoredChannelInfo(),
      startSync: () => data.syncManager.init(),
      stopSync: () => data.syncManager.destroy(),
      syncProhibitWords: () => previous.syncProhibitWords(),
    };
    const channels = client.channelManager;
    AvatarCache.shared.install({
      avatarTag: (channel: Channel) => RUZoz.shared.avatars.tag(channel),
      remoteAvatarURL: (channel: Channel) => RUZoz.shared.avatarChannel(channel),
      token: () => RUZoz.loginInfo.token,
      watchChannelInfo: (listener) => {
        const relay: ChannelInfoListener = (info) => listener(info.channel);
        channels.addListener(relay);
        return () => channels.removeListener(relay);
      },
    });
  }
}
