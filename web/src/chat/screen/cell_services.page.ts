// The page's services of the message cells, made once for the page so that every row keeps the
// same cell components and the voice and video caches live as long as the page: the image
// download queue, the native voice and video fetches, the AMR and audio players, the light
// sticker player and the base view's dialogs.

import type { ComponentType } from "react";
import { RUZoz } from "../../core/ruzoz";
import { REDAD } from "../../im/client";
import { registerAppContents } from "../../im/model/content_manager";
import type { MessageWrap } from "../../data/message_wrap";
import { invoke } from "../../native/index";
import { dataLayer } from "../../core/data_source_module";
import { DownloadQueue, type DownloadJob } from "../../services/images/download_queue";
import { createCellFactory, type CellProps, type CellServices } from "../cells/cell_factory";
import { createClipPlayer } from "../cells/media/clip_players";
import { VideoSources } from "../cells/media/video_sources";
import { VoiceClips } from "../cells/media/voice_playback";
import { fetchStickerJSON, lightLottiePlayer } from "../cells/sticker/lottie_player";
import { OPEN_IMAGE_VIEWER } from "../../image_viewer";
import { channelToConvId } from "../../services/cache/conversions";
import { showToast } from "../../ui/toast";
import { baseView } from "./base_view.page";

type CellFor = (message: MessageWrap) => ComponentType<CellProps> | undefined;

let factory: CellFor | undefined;

/** The address of a content path (absolute addresses stay as they are). */
export function fileURL(path: string): string {
  return dataLayer().commonDataSource.getFileURL(path);
}

function serviceOrigin(): string {
  try {
    return new URL(RUZoz.apiClient.baseURL()).origin;
  } catch {
    return "";
  }
}

/** The page's cell of a message (built on first use). */
export function pageCellFor(message: MessageWrap): ComponentType<CellProps> | undefined {
  factory ??= buildFactory();
  return factory(message);
}

let contentsRegistered = false;

/**
 * The cells read the front end's content classes; they are registered before a conversation
 * decodes its first page (the base module registers the same ones; again changes nothing).
 */
export function ensureCellContents(): void {
  if (contentsRegistered) return;
  contentsRegistered = true;
  registerAppContents(REDAD.shared().messageContentManager);
}

let services: CellServices<DownloadJob> | undefined;

/** The cells' services of the page, made once (the base module's cell factory uses them too). */
export function pageCellServices(): CellServices<DownloadJob> {
  services ??= buildServices();
  return services;
}

function buildFactory(): CellFor {
  return createCellFactory<DownloadJob>(pageCellServices());
}

function buildServices(): CellServices<DownloadJob> {
  return {
    image: {
      queue: DownloadQueue.shared,
      jobFor: (message, remoteURL) => {
        const id = message.messageID || message.clientMsgNo;
        return {
          messageId: id,
          url: remoteURL,
          currentLocalPath: message.localPath ?? null,
          token: RUZoz.loginInfo.token ?? null,
          priority: true,
          onDone: (paths) =>
            dataLayer().syncManager.notifyImageDone(
              channelToConvId(message.channel),
              id,
              paths.local_path,
              paths.thumb_path,
            ),
        };
      },
      openViewer: (message, url) =>
        RUZoz.endpointManager.invoke(OPEN_IMAGE_VIEWER, { message, url }),
    },
    openCard: (uid, channel, vercode) => baseView()?.showUserInfo(uid, channel, vercode),
    openInvitation: (orgId, inviter, code) => baseView()?.showJoinOrgInfo(orgId, inviter, code),
    openRecords: (list) => baseView()?.showGlobalModal({ body: list }),
    voice: new VoiceClips({
      fetchBase64: (url) => invoke<string>("download_voice_base64", { url }),
      fileURL,
      createPlayer: createClipPlayer,
      toast: (text) => showToast("error", text),
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    }),
    videos: new VideoSources({
      fetchBase64: (url) => invoke<string>("download_video", { url }),
      fileURL,
      createObjectURL: (blob) => URL.createObjectURL(blob),
      revokeObjectURL: (url) => URL.revokeObjectURL(url),
    }),
    sticker: {
      get serviceOrigin() {
        return serviceOrigin();
      },
      player: lightLottiePlayer,
      fetchJSON: fetchStickerJSON,
    },
    registered: (kind, contentType) => {
      if (kind === "revoke" || kind === "flame") return undefined;
      return RUZoz.messageManager.getCell(contentType) as ComponentType<CellProps> | undefined;
    },
  };
}
