// A voice clip: play button, waveform (a faint layer and the played part over it), the length
// or the time left, and the trail.

import { Pause, Play } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { VoiceContent } from "../../../im/model/contents/media";
import type { MessageWrap } from "../../../data/message_wrap";
import { Spinner } from "../../../ui/Spinner";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { MessageTrail } from "../frame/MessageTrail";
import { clipLengthText } from "./audio";
import {
  VoiceCellController,
  type RememberedClip,
  type VoiceClips,
  type VoiceState,
} from "./voice_playback";
import { decodeWaveform, waveformBars, BAR_WIDTH } from "./waveform";

const WAVE_WIDTH = 200;
const WAVE_HEIGHT = 23;

function Wave({ samples, className }: { samples: number[]; className: string }) {
  const bars = waveformBars(samples, WAVE_WIDTH, WAVE_HEIGHT);
  return (
    <svg width={WAVE_WIDTH} height={WAVE_HEIGHT} className={className} aria-hidden>
      {bars.map((bar) => (
        <rect
          key={bar.x}
          x={bar.x}
          y={WAVE_HEIGHT - bar.height}
          width={BAR_WIDTH}
          height={bar.height}
          rx={1}
        />
      ))}
    </svg>
  );
}

export function VoiceCell({
  message,
  context,
  clips,
}: {
  message: MessageWrap;
  context: CellContext;
  clips: VoiceClips;
}) {
  const content = message.content instanceof VoiceContent ? message.content : new VoiceContent();
  const [shown, setState] = useState<VoiceState>(() => ({
    phase: "waiting",
    played: 0,
    timeText: clipLengthText(content.timeTrad),
  }));
  const controller = useRef<VoiceCellController | null>(null);
  useEffect(() => {
    const c = new VoiceCellController(
      clips,
      { url: content.url, seconds: content.timeTrad },
      message.message as RememberedClip,
      setState,
    );
    controller.current = c;
    return () => c.dispose();
  }, [clips, content.url, content.timeTrad, message.message]);
  const samples = decodeWaveform(content.waveform);
  return (
    <MessageBase message={message} context={context}>
      <div className="flex items-center gap-2">
        <button
          type="button"
          aria-label={shown.phase === "playing" ? "停止" : "播放"}
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-current/15"
          onClick={() => void controller.current?.click()}
        >
          {shown.phase === "downloading" ? (
            <Spinner size={16} />
          ) : shown.phase === "playing" ? (
            <Pause size={16} />
          ) : (
            <Play size={16} />
          )}
        </button>
        <span className="relative" style={{ width: WAVE_WIDTH, height: WAVE_HEIGHT }}>
          <Wave samples={samples} className="absolute inset-0 fill-current opacity-30" />
          <span
            className="absolute inset-y-0 left-0 overflow-hidden"
            style={{ width: `${shown.played * 100}%` }}
          >
            <Wave samples={samples} className="fill-current" />
          </span>
        </span>
        <span className="text-xs tabular-nums">{shown.timeText}</span>
        <MessageTrail message={message} />
      </div>
    </MessageBase>
  );
}
