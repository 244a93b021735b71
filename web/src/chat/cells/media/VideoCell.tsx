// A video clip with the player's own controls, scaled into 380 × 380 px, with a badge of the
// time left. Its source is fetched through the native video command when it is first played
// (a cached clip shows at once); until then a play button lies over the empty player.

import { useEffect, useState } from "react";
import { Play } from "lucide-react";
import { VideoContent } from "../../../im/model/contents/media";
import type { MessageWrap } from "../../../data/message_wrap";
import { Spinner } from "../../../ui/Spinner";
import type { CellContext } from "../cell_context";
import { videoBox } from "../frame/box_scaling";
import { MessageBase } from "../frame/MessageBase";
import { videoRemainingText } from "./audio";
import type { VideoSources } from "./video_sources";

export function VideoCell({
  message,
  context,
  videos,
}: {
  message: MessageWrap;
  context: CellContext;
  videos: VideoSources;
}) {
  const content = message.content instanceof VideoContent ? message.content : new VideoContent();
  const url = typeof content.url === "string" ? content.url : "";
  const [source, setSource] = useState<string | undefined>(undefined);
  const [loading, setLoading] = useState(false);
  /** Set by the play button: the clip starts once it has loaded. */
  const [playWhenLoaded, setPlayWhenLoaded] = useState(false);
  const [current, setCurrent] = useState(0);
  useEffect(() => {
    let alive = true;
    void videos.cached(url)?.then((s) => {
      if (alive) setSource(s);
    });
    return () => {
      alive = false;
    };
  }, [videos, url]);
  // while shown, the clip's address stays valid even when it leaves the cache
  useEffect(() => (source ? videos.show(source) : undefined), [videos, source]);
  useEffect(() => {
    if (!loading) return;
    let alive = true;
    void videos.source(url).then((s) => {
      if (!alive) return;
      setLoading(false);
      setSource(s);
    });
    return () => {
      alive = false;
    };
  }, [videos, url, loading]);
  const play = () => {
    setPlayWhenLoaded(true);
    setLoading(true);
  };
  const box = videoBox({ width: content.width || 380, height: content.height || 214 });
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <div
        className="relative overflow-hidden rounded-xl bg-black"
        style={{ width: box.width, height: box.height }}
      >
        <video
          controls
          autoPlay={playWhenLoaded}
          src={source}
          className="h-full w-full"
          onTimeUpdate={(e) => setCurrent(e.currentTarget.currentTime)}
        />
        {!source && url && (
          <button
            type="button"
            aria-label="播放"
            disabled={loading}
            onClick={play}
            className="absolute inset-0 flex items-center justify-center text-white outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          >
            {loading ? (
              <Spinner size={28} />
            ) : (
              <span className="flex h-12 w-12 items-center justify-center rounded-full bg-black/50">
                <Play size={24} fill="currentColor" />
              </span>
            )}
          </button>
        )}
        <span className="absolute top-2 left-2 rounded bg-black/50 px-1.5 text-xs text-white tabular-nums">
          {videoRemainingText(content.second, current)}
        </span>
      </div>
    </MessageBase>
  );
}
