// A video clip with the player's own controls, scaled into 380 × 380 px, with a badge of the
// time left. Its source is fetched once through the native video command.

import { useEffect, useState } from "react";
import { VideoContent } from "../../../im/model/contents/media";
import type { MessageWrap } from "../../../data/message_wrap";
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
  const [current, setCurrent] = useState(0);
  useEffect(() => {
    let alive = true;
    void videos.source(url).then((s) => {
      if (alive) setSource(s);
    });
    return () => {
      alive = false;
    };
  }, [videos, url]);
  const box = videoBox({ width: content.width || 380, height: content.height || 214 });
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <div
        className="relative overflow-hidden rounded-xl bg-black"
        style={{ width: box.width, height: box.height }}
      >
        <video
          controls
          src={source}
          className="h-full w-full"
          onTimeUpdate={(e) => setCurrent(e.currentTarget.currentTime)}
        />
        <span className="absolute top-2 left-2 rounded bg-black/50 px-1.5 text-xs text-white tabular-nums">
          {videoRemainingText(content.second, current)}
        </span>
      </div>
    </MessageBase>
  );
}
