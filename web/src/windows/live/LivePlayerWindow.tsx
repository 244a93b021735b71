// The page of the live window: the stream or video file named by the route, with zoom and pan,
// the player's loading and error overlays and the sound button. A new route reloads the page.

import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { removeLoading } from "../../core/page_shell";
import { Spinner } from "../../ui/Spinner";
import { followTheme } from "../follow_theme";
import { liveParams } from "./live_address";
import { CANVAS_ID, LiveSession, PLAY_FAILED } from "./live_session";
import { loadNodePlayerScript } from "./node_player";
import { useViewTransform } from "./use_view_transform";
import { transformCss } from "./view_transform";

const overlayButton =
  "rounded-md bg-[var(--vn-theme)] px-4 py-1.5 text-sm font-medium text-white hover:brightness-110 focus-visible:ring-2 focus-visible:ring-white focus-visible:outline-none";

export function LivePlayerWindow() {
  const [params] = useState(() => liveParams(location.hash));
  const [session] = useState(() => new LiveSession(params.url, () => loadNodePlayerScript()));
  const state = useSyncExternalStore(session.subscribe, () => session.current);
  const container = useRef<HTMLDivElement>(null);
  const view = useViewTransform(container);

  useEffect(() => {
    document.title = params.title;
    removeLoading(document);
    const unfollow = followTheme(document);
    const reload = () => location.reload();
    window.addEventListener("hashchange", reload);
    return () => {
      unfollow();
      window.removeEventListener("hashchange", reload);
    };
  }, [params.title]);

  useEffect(() => {
    session.start();
    const close = () => session.close();
    window.addEventListener("pagehide", close);
    return () => window.removeEventListener("pagehide", close);
  }, [session]);

  const picture = { transform: transformCss(view) };
  const mode = session.mode;
  return (
    <div
      ref={container}
      data-window="live"
      data-live-state={state.phase}
      className="relative h-screen w-screen overflow-hidden bg-black select-none"
    >
      {mode === "file" && (
        <video
          data-testid="live-video"
          className="h-full w-full object-contain"
          style={picture}
          src={params.url}
          controls
          autoPlay
          onError={() => session.fileFailed()}
        />
      )}
      {mode === "stream" && (
        <canvas id={CANVAS_ID} className="block h-full w-full" style={picture} />
      )}
      {state.phase === "loading" && (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 text-sm text-white/85">
          <Spinner size={36} label="正在连接直播…" />
          <span>正在连接直播…</span>
        </div>
      )}
      {state.phase === "error" && (
        <div
          role="alert"
          className="absolute inset-0 flex flex-col items-center justify-center gap-4 bg-black/80 px-8 text-center"
        >
          <span data-testid="live-error" className="text-sm text-white/85">
            {state.error || PLAY_FAILED}
          </span>
          {mode === "stream" && (
            <button type="button" className={overlayButton} onClick={() => session.retry()}>
              重试
            </button>
          )}
        </div>
      )}
      {state.phase === "playing" && mode === "stream" && state.soundOff && (
        <button
          type="button"
          className={`absolute bottom-6 left-1/2 -translate-x-1/2 shadow-lg ${overlayButton}`}
          onClick={() => session.resumeAudio()}
        >
          点击开启声音
        </button>
      )}
    </div>
  );
}
