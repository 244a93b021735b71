// The front end's only door to the per-user store and the media cache: one native command per
// operation (the message saves asked for in one task share one), answers handed back as they
// come (a few reshaped). Command failures are not caught here; each caller decides. Outside the
// desktop program reads answer empty and writes do nothing.

import type { MediaCacheRecord } from "../../data/media_cache";
import { hasNativeBridge } from "../../native/bridge";
import { invoke } from "../../native/index";
import type {
  ChannelInfoRow,
  ConversationRow,
  LocalImagePaths,
  MediaPathEntry,
  MessageRow,
  SaveChannelInfoInput,
  SaveConversationInput,
  SaveMessageInput,
} from "./records";
import { SaveBatch } from "./save_batch";

/** The command bridge as the cache service uses it. */
export interface CommandBridge {
  /** True inside the desktop program. */
  available(): boolean;
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
}

export const nativeCommands: CommandBridge = {
  available: hasNativeBridge,
  invoke: (cmd, args) => invoke(cmd, args),
};

const NOT_DESKTOP = "not running inside the desktop program";

function nothing(): void {}

/** How long a read started ahead of a conversation's opening waits to be taken. */
export const READ_AHEAD_MS = 3000;

/** Commands that change no stored message: a read started ahead stays valid across them. */
const LEAVES_MESSAGES = new Set([
  "get_messages",
  "get_last_message_seq",
  "get_first_gap_seq",
  "get_media_paths",
  "get_all_conversations",
  "get_all_channel_infos",
  "get_avatar_local_path",
  "save_conversation",
  "save_channel_info",
  "download_avatar",
  "cache_size",
]);

interface ReadAhead {
  key: string;
  rows: Promise<MessageRow[]>;
  at: number;
}

function pageKey(conversationId: string, limit: number, offset: number): string {
  return `${conversationId}\n${limit}\n${offset}`;
}

export class CacheService {
  private static instance: CacheService | undefined;

  static get shared(): CacheService {
    CacheService.instance ??= new CacheService();
    return CacheService.instance;
  }

  /**
   * The last write of each conversation's row still under way. The native side may start two
   * commands in either order, so a row's writes wait for the one before them: a clear never
   * lands under a save of the row that was asked for before it.
   */
  private readonly rowWrites = new Map<string, Promise<void>>();
  private readonly saves = new SaveBatch<SaveMessageInput>(
    (messages) => this.bridge.invoke("save_messages", { messages }),
    (message) => this.saveOne(message),
  );
  /** The newest page of the conversation being opened, read while its screen mounts. */
  private readAhead: ReadAhead | undefined;

  constructor(
    private readonly bridge: CommandBridge = nativeCommands,
    private readonly now: () => number = () => Date.now(),
  ) {}

  switchUserData(uid: string): Promise<void> {
    return this.write("switch_user_data", { uid });
  }

  saveConversation(conversation: SaveConversationInput): Promise<void> {
    return this.writeRow(conversation.id, "save_conversation", { conversation });
  }

  deleteConversation(conversationId: string): Promise<void> {
    return this.writeRow(conversationId, "delete_conversation", { conversationId });
  }

  getAllConversations(): Promise<ConversationRow[]> {
    return this.read("get_all_conversations", undefined, []);
  }

  /** Saves of one task go to the store in one command (each with its own outcome). */
  saveMessage(message: SaveMessageInput): Promise<void> {
    if (!this.bridge.available()) return Promise.resolve();
    this.forgetReadAheadBefore("save_message");
    return this.saves.add(message);
  }

  deleteMessagesByConversation(conversationId: string): Promise<void> {
    return this.writeRow(conversationId, "delete_messages_by_conversation", { conversationId });
  }

  deleteMessage(id: string, clientMsgNo: string): Promise<void> {
    return this.write("delete_message", { id, clientMsgNo });
  }

  /** Media paths by message id; an empty id list answers at once. */
  async getMediaPaths(messageIds: string[]): Promise<Map<string, MediaCacheRecord>> {
    const out = new Map<string, MediaCacheRecord>();
    if (messageIds.length === 0) return out;
    const entries = await this.read<MediaPathEntry[]>("get_media_paths", { messageIds }, []);
    for (const e of entries) {
      out.set(e.id, {
        localPath: e.local_path,
        thumbPath: e.thumb_path,
        mediaStatus: e.media_status,
      });
    }
    return out;
  }

  cleanupEphemeralGameMessages(): Promise<number> {
    return this.read("cleanup_ephemeral_game_messages", undefined, 0);
  }

  getMessages(conversationId: string, limit = 50, offset = 0): Promise<MessageRow[]> {
    const ahead = this.readAhead;
    if (ahead?.key === pageKey(conversationId, limit, offset)) {
      this.readAhead = undefined;
      if (this.now() - ahead.at <= READ_AHEAD_MS) return ahead.rows;
    }
    return this.read("get_messages", { conversationId, limit, offset }, []);
  }

  /**
   * Starts reading a conversation's newest page while its screen is still being drawn: the
   * next `getMessages` of that page takes the answer, if it comes within `READ_AHEAD_MS` and no
   * command that may change stored messages went out in between (it reads afresh then).
   */
  readAheadMessages(conversationId: string, limit: number): void {
    if (!this.bridge.available()) return;
    const rows = this.read<MessageRow[]>("get_messages", { conversationId, limit, offset: 0 }, []);
    // an answer never taken must not count as unhandled; the taker sees the rejection itself
    rows.catch(() => {});
    this.readAhead = { key: pageKey(conversationId, limit, 0), rows, at: this.now() };
  }

  getLastMessageSeq(conversationId: string): Promise<number | null> {
    return this.read("get_last_message_seq", { conversationId }, null);
  }

  getFirstGapSeq(conversationId: string): Promise<number | null> {
    return this.read("get_first_gap_seq", { conversationId }, null);
  }

  updateMessageSeqByClientMsgNo(
    clientMsgNo: string,
    messageId: string,
    messageSeq: number,
  ): Promise<void> {
    return this.write("update_message_seq_by_client_msg_no", {
      clientMsgNo,
      messageId,
      messageSeq,
    });
  }

  downloadImage(messageId: string, url: string, token: string | null): Promise<LocalImagePaths> {
    return this.desktopOnly("download_image", { messageId, url, token });
  }

  saveLocalImage(messageId: string, bytes: Uint8Array): Promise<LocalImagePaths> {
    return this.desktopOnly("save_local_image", { messageId, bytes: Array.from(bytes) });
  }

  updateImageUrl(messageId: string, imageUrl: string): Promise<void> {
    return this.write("update_image_url", { messageId, imageUrl });
  }

  /** Keeps a revoke and its revoker in the stored message of that conversation. */
  revokeMessage(conversationId: string, messageId: string, revoker: string): Promise<void> {
    return this.write("revoke_message", { conversationId, messageId, revoker });
  }

  updateMessageStatus(messageId: string, status: number): Promise<void> {
    return this.write("update_message_status", { messageId, status });
  }

  markStaleSendingFailed(olderThanSec = 60): Promise<number> {
    return this.read("mark_stale_sending_failed", { olderThanSec }, 0);
  }

  ensureLocalImage(
    messageId: string,
    imageUrl: string,
    currentLocalPath: string | null | undefined,
    token: string | null,
  ): Promise<LocalImagePaths> {
    return this.desktopOnly("ensure_local_image", {
      messageId,
      imageUrl,
      currentLocalPath: currentLocalPath ?? null,
      token,
    });
  }

  saveChannelInfo(channelInfo: SaveChannelInfoInput): Promise<void> {
    return this.write("save_channel_info", { channelInfo });
  }

  getAllChannelInfos(): Promise<ChannelInfoRow[]> {
    return this.read("get_all_channel_infos", undefined, []);
  }

  downloadAvatar(
    channelId: string,
    channelType: number,
    url: string,
    token: string | null,
    force: boolean,
  ): Promise<string> {
    return this.desktopOnly("download_avatar", { channelId, channelType, url, token, force });
  }

  getAvatarLocalPath(channelId: string, channelType: number): Promise<string | null> {
    return this.read("get_avatar_local_path", { channelId, channelType }, null);
  }

  evictImageCache(): Promise<number> {
    return this.read("evict_image_cache", undefined, 0);
  }

  clearCache(): Promise<number> {
    return this.read("clear_cache", undefined, 0);
  }

  cacheSize(): Promise<number> {
    return this.read("cache_size", undefined, 0);
  }

  private async read<T>(
    cmd: string,
    args: Record<string, unknown> | undefined,
    empty: T,
  ): Promise<T> {
    if (!this.bridge.available()) return empty;
    return (await this.invoke<T | null>(cmd, args)) ?? empty;
  }

  private async write(cmd: string, args?: Record<string, unknown>): Promise<void> {
    if (!this.bridge.available()) return;
    await this.invoke(cmd, args);
  }

  /** One save alone: the command's answer taken as no value, a throw as a rejection. */
  private saveOne(message: SaveMessageInput): Promise<void> {
    try {
      return this.bridge.invoke("save_message", { message }).then(nothing);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /** Every command goes out here. */
  private invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    this.forgetReadAheadBefore(cmd);
    return this.bridge.invoke<T>(cmd, args);
  }

  /** A command that may change stored messages drops the read ahead (when asked for). */
  private forgetReadAheadBefore(cmd: string): void {
    if (!LEAVES_MESSAGES.has(cmd)) this.readAhead = undefined;
  }

  /** A write of one conversation's row, after that row's earlier writes have ended. */
  private writeRow(id: string, cmd: string, args: Record<string, unknown>): Promise<void> {
    this.forgetReadAheadBefore(cmd);
    const before = this.rowWrites.get(id) ?? Promise.resolve();
    const written = before.then(() => this.write(cmd, args));
    const settled = written.catch(() => {});
    this.rowWrites.set(id, settled);
    void settled.then(() => {
      if (this.rowWrites.get(id) === settled) this.rowWrites.delete(id);
    });
    return written;
  }

  private desktopOnly<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
    if (!this.bridge.available()) return Promise.reject(NOT_DESKTOP);
    return this.invoke<T>(cmd, args);
  }
}
