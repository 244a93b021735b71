// The two players of voice clips: AMR clips through BenzAMRRecorder (a new recorder for each
// clip), everything else through the page's one audio element with the sniffed type.

import BenzAMRRecorder from "benz-amr-recorder";
import type { ClipKind } from "./audio";
import type { ClipPlayer } from "./voice_playback";

function amrPlayer(bytes: Uint8Array): ClipPlayer {
  const amr = new BenzAMRRecorder();
  let stopped = false;
  return {
    play(onEnd, onError) {
      amr
        .initWithBlob(new Blob([bytes as BlobPart]))
        .then(() => {
          if (stopped) return;
          amr.onAutoEnded(() => {
            if (!stopped) onEnd();
          });
          amr.play();
        })
        .catch(() => {
          if (!stopped) onError();
        });
    },
    stop() {
      stopped = true;
      if (amr.isInit()) amr.stop();
    },
    position: () => (amr.isInit() ? amr.getCurrentPosition() : 0),
    duration: () => (amr.isInit() ? amr.getDuration() : 0),
  };
}

let sharedAudio: HTMLAudioElement | undefined;

function audioPlayer(bytes: Uint8Array, mime: string): ClipPlayer {
  sharedAudio ??= new Audio();
  const audio = sharedAudio;
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }));
  let active = true;
  const finish = () => {
    if (!active) return;
    active = false;
    audio.onended = null;
    audio.onerror = null;
    URL.revokeObjectURL(url);
  };
  return {
    play(onEnd, onError) {
      audio.onended = () => {
        finish();
        onEnd();
      };
      audio.onerror = () => {
        finish();
        onError();
      };
      audio.src = url;
      audio.play().catch(() => {
        if (!active) return;
        finish();
        onError();
      });
    },
    stop() {
      if (!active) return;
      audio.pause();
      finish();
    },
    position: () => (active ? audio.currentTime : 0),
    duration: () => (active && Number.isFinite(audio.duration) ? audio.duration : 0),
  };
}

/** The player of a clip's bytes, by what they were sniffed to be. */
export function createClipPlayer(bytes: Uint8Array, kind: ClipKind): ClipPlayer {
  return kind.player === "amr" ? amrPlayer(bytes) : audioPlayer(bytes, kind.mime);
}
