// The stream player's page-wide script at /nodeplayer/NodePlayer.min.js: the operations the live
// window calls and its loading, once per page.

export type NodePlayerEvent = "videoFrame" | "error" | "timeout" | "audioState";

export interface NodePlayerInstance {
  setView(canvasId: string, keepCanvasSize: boolean): void;
  setScaleMode(mode: number): void;
  setBufferTime(ms: number): void;
  setKeepScreenOn(): void;
  setTimeout(seconds: number): void;
  setAutoReconnect(enabled: boolean, intervalSeconds: number): void;
  on(event: "videoFrame" | "timeout", handler: () => void): void;
  on(event: "error", handler: (error: unknown) => void): void;
  on(event: "audioState", handler: (playing: boolean) => void): void;
  start(url: string): void;
  stop(): void;
  clearView(): void;
  release(clearView: boolean): void;
  audioResume(): void;
}

export interface NodePlayerClass {
  new (): NodePlayerInstance;
  load(callback: () => void): void;
}

export const PLAYER_SCRIPT = "/nodeplayer/NodePlayer.min.js";
export const PLAYER_LOAD_FAILED = "播放器加载失败";

interface PlayerPage {
  __nodePlayerReady?: Promise<NodePlayerClass>;
  NodePlayer?: NodePlayerClass;
}

/**
 * Adds the player's script to the head once per page and resolves when its decoder is ready.
 * A script that fails to load is forgotten, so that the next call tries again.
 */
export function loadNodePlayerScript(
  doc: Document = document,
  page: PlayerPage = window as unknown as PlayerPage,
): Promise<NodePlayerClass> {
  if (page.__nodePlayerReady) return page.__nodePlayerReady;
  const ready = new Promise<NodePlayerClass>((resolve, reject) => {
    const script = doc.createElement("script");
    script.src = PLAYER_SCRIPT;
    script.async = true;
    const fail = () => {
      script.remove();
      if (page.__nodePlayerReady === ready) delete page.__nodePlayerReady;
      reject(new Error(PLAYER_LOAD_FAILED));
    };
    script.onerror = fail;
    script.onload = () => {
      const player = page.NodePlayer;
      if (!player) {
        fail();
        return;
      }
      player.load(() => resolve(player));
    };
    doc.head.appendChild(script);
  });
  page.__nodePlayerReady = ready;
  return ready;
}
