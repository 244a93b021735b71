// The data layer of one page, built once from its collaborators: the sync manager, the three
// REST-backed data sources and the provider callbacks, plus the media upload task factory.

import type { Provider } from "../../im/config";
import type { Message } from "../../im/model/message";
import { consoleLogger, type Logger } from "../../lib/log";
import type { CacheService } from "../cache/cache_service";
import { Convert } from "../convert/convert";
import type { ImPort } from "../../im/port";
import { SendQueue } from "../sync/send_queue";
import { SyncManager } from "../sync/sync_manager";
import { MediaMessageUploadTask, type UploadEnv } from "../upload/media_upload_task";
import type { AppPort } from "./app_port";
import { ChannelDataSource } from "./channel_data_source";
import { CommonDataSource } from "./common_data_source";
import { ConversationProvider } from "./conversation_provider";
import { ProviderCallbacks } from "./provider_callbacks";
import { asRecord, type DirectClient, type RestClient } from "./rest";

export interface DataLayerDeps {
  rest: RestClient;
  direct: DirectClient;
  cache: CacheService;
  im: ImPort;
  app: AppPort;
  /** The native multipart upload. */
  uploadMultipart: UploadEnv["uploadMultipart"];
  /** The login token for an address (empty when none or another origin). */
  tokenFor: (url: string) => string;
  showError: (text: string) => void;
  logger?: Logger;
}

export class DataLayer {
  readonly convert: Convert;
  readonly syncManager: SyncManager;
  readonly conversationProvider: ConversationProvider;
  readonly channelDataSource: ChannelDataSource;
  readonly commonDataSource: CommonDataSource;
  readonly callbacks: ProviderCallbacks;
  /** The user's unconfirmed sends of this page, by channel. */
  readonly sendQueue = new SendQueue();

  /** The IM client the layer works over. */
  get im(): ImPort {
    return this.deps.im;
  }

  constructor(private readonly deps: DataLayerDeps) {
    this.convert = new Convert(deps.im);
    this.syncManager = new SyncManager(deps.im, deps.cache);
    this.conversationProvider = new ConversationProvider({
      rest: deps.rest,
      direct: deps.direct,
      cache: deps.cache,
      im: deps.im,
      convert: this.convert,
      persistMessage: (m) => this.syncManager.persistMessage(m),
    });
    this.channelDataSource = new ChannelDataSource(deps.rest, deps.im, deps.app);
    this.commonDataSource = new CommonDataSource(deps.rest, deps.app);
    this.callbacks = new ProviderCallbacks({
      rest: deps.rest,
      store: deps.cache,
      im: deps.im,
      app: deps.app,
      convert: this.convert,
      conversations: this.conversationProvider,
      uploadTask: (message) => this.uploadTask(message),
      logger: deps.logger,
    });
  }

  /** Fills the IM client's provider callbacks. */
  install(provider: Provider): void {
    this.callbacks.install(provider);
    this.conversationProvider.followDroppedConversations();
  }

  uploadTask(message: Message): MediaMessageUploadTask {
    const { rest, uploadMultipart, tokenFor, showError } = this.deps;
    return new MediaMessageUploadTask(message, {
      uploadURL: async (path) => {
        const answer = asRecord(await rest.get("file/upload", { param: { path, type: "chat" } }));
        return typeof answer.url === "string" && answer.url ? answer.url : undefined;
      },
      uploadMultipart,
      tokenFor,
      persistMessage: (m) => this.syncManager.persistMessage(m),
      markSendFailed: (m) => this.syncManager.markSendFailed(m),
      showError,
      logger: consoleLogger("[MediaUpload]"),
    });
  }
}
