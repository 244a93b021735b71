// What the message cells need beyond the conversation: the image download queue, voice clips
// and videos through the native commands, the sticker player (the light build of the player,
// which evaluates no expressions) and where cards, invitations and merged forwards open.

import lottie from "lottie-web/build/player/lottie_light";
import type { CellServices } from "../../chat/cells/cell_factory";
import type { ClipPlayer } from "../../chat/cells/media/voice_playback";
import { VoiceClips } from "../../chat/cells/media/voice_playback";
import { VideoSources } from "../../chat/cells/media/video_sources";
import type { StickerPlayer } from "../../chat/cells/sticker/LottieStickerCell";
import { RUZoz } from "../../core/ruzoz";
import type { MessageWrap } from "../../data/message_wrap";
import { consoleLogger } from "../../lib/log";
import { convertFileSrc, invoke } from "../../native";
import { DownloadQueue, type DownloadJob } from "../../services/images/download_queue";

const log = consoleLogger("【BaseModule】");

export const lottiePlayer: StickerPlayer = {
  play(container, animationData) {
    const animation = lottie.loadAnimation({
      container,
      renderer: "svg",
      loop: true,
      autoplay: true,
      animationData,
    });
    return () => animation.destroy();
  },
};

/** Animation data of a sticker address. */
export async function fetchAnimation(url: string): Promise<unknown> {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`sticker ${answer.status}`);
  return answer.json();
}

function audioPlayer(bytes: Uint8Array, mime: string): ClipPlayer {
  const url = URL.createObjectURL(new Blob([bytes.slice()], { type: mime }));
  const audio = new Audio(url);
  return {
    play(onEnd, onError) {
      audio.onended = () => onEnd();
      audio.onerror = () => onError();
      audio.play().catch(() => onError());
    },
    stop() {
      audio.pause();
      URL.revokeObjectURL(url);
    },
    position: () => audio.currentTime,
    duration: () => (Number.isFinite(audio.duration) ? audio.duration : 0),
  };
}

export function fileURL(path: string): string {
  if (/^(https?:|data:|blob:)/.test(path)) return path;
  return RUZoz.dataSource.commonDataSource?.getImageURL(path) ?? path;
}

export function appCellServices(toast: (text: string) => void): CellServices<DownloadJob> {
  return {
    image: {
      queue: {
        enqueue: (job) => DownloadQueue.shared.enqueue(job),
        cancel: (id) => DownloadQueue.shared.cancel(id),
      },
      jobFor: (message: MessageWrap, remoteURL: string) => ({
        messageId: message.messageID || message.clientMsgNo,
        url: remoteURL,
        currentLocalPath: message.localPath ?? null,
        token: RUZoz.loginInfo.token ?? null,
        priority: true,
      }),
      openViewer: (_message, url) => log.info("打开图片", url),
    },
    openCard: (uid, vercode) => {
      const base = RUZoz.shared.baseContext as
        { showUserInfo?: (uid: string, from?: unknown, vercode?: string) => void } | undefined;
      base?.showUserInfo?.(uid, undefined, vercode);
    },
    openInvitation: (orgId, inviter, code) => {
      const base = RUZoz.shared.baseContext as
        { showJoinOrgInfo?: (orgId: string, uid: string, code: string) => void } | undefined;
      base?.showJoinOrgInfo?.(orgId, inviter, code);
    },
    openRecords: (message) => log.info("打开合并转发", message.clientMsgNo),
    voice: new VoiceClips({
      fetchBase64: (url) => invoke<string>("download_voice_base64", { url }),
      fileURL,
      createPlayer: (bytes, kind) => {
        if (kind.player === "amr") throw new Error("AMR 语音暂不支持播放");
        return audioPlayer(bytes, kind.mime);
      },
      toast,
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    }),
    videos: new VideoSources({
      fetchBase64: (url) => invoke<string>("download_video", { url }),
      fileURL: (path) => (path.startsWith("/") ? convertFileSrc(path) : fileURL(path)),
      createObjectURL: (blob) => URL.createObjectURL(blob),
    }),
    sticker: {
      serviceOrigin: originOf(RUZoz.apiClient.baseURL()),
      fetchJSON: fetchAnimation,
      player: lottiePlayer,
    },
  };
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return "";
  }
}
