// The host's video over LiveKit, with the overlay of its states.

import { useEffect, useRef, useState } from "react";
import { Room } from "livekit-client";
import { PLAYER_TEXTS, startPlayer, type PlayerState, type RoomLike } from "./player_controller";

export function LiveKitPlayer({
  token,
  serverUrl,
  roomName,
  coverUrl,
  color = "#4A90D9",
}: {
  token: string | undefined;
  serverUrl: string;
  roomName: string;
  coverUrl?: string;
  color?: string;
}) {
  const video = useRef<HTMLVideoElement>(null);
  const [state, setState] = useState<PlayerState>("connecting");
  useEffect(() => {
    if (!token) return;
    const room = new Room({ adaptiveStream: true, dynacast: true });
    return startPlayer(
      room as unknown as RoomLike,
      serverUrl,
      token,
      {
        video: video.current,
        createAudio: () => {
          const audio = document.createElement("audio");
          audio.autoplay = true;
          audio.style.display = "none";
          document.body.appendChild(audio);
          return audio;
        },
      },
      setState,
    );
  }, [token, serverUrl]);
  // a new token or address mounts a new player (its parent keys it), so it starts connecting
  const shown: PlayerState = token ? state : "error";
  const [title, note] = shown === "connected" ? [] : PLAYER_TEXTS[shown];
  return (
    <div
      data-testid="livekit-player"
      data-state={shown}
      className="relative h-full w-full bg-black"
    >
      <video
        ref={video}
        autoPlay
        playsInline
        className={`h-full w-full object-contain ${shown === "connected" ? "" : "hidden"}`}
      />
      {shown !== "connected" && (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 overflow-hidden text-white">
          {coverUrl && (
            <img
              src={coverUrl}
              alt=""
              className="absolute inset-0 h-full w-full scale-110 object-cover opacity-40 blur-lg"
            />
          )}
          {coverUrl ? (
            <img src={coverUrl} alt="" className="relative h-16 w-16 rounded-full object-cover" />
          ) : (
            <span
              className="relative flex h-16 w-16 items-center justify-center rounded-full text-[26px]"
              style={{ background: color }}
            >
              {[...roomName][0] ?? "?"}
            </span>
          )}
          <span className="relative text-[14px]">{roomName}</span>
          <span className="relative text-[13px]">{title}</span>
          {note && <span className="relative text-[12px] opacity-70">{note}</span>}
        </div>
      )}
    </div>
  );
}
