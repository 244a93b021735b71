// The LiveKit player's connection as a state machine over the room object of the client
// library: subscribed video goes to the player's element, audio to hidden elements that are
// removed again when their track goes or the player stops.

export type PlayerState = "connecting" | "connected" | "no-stream" | "disconnected" | "error";

export interface TrackLike {
  kind: string;
  attach(element?: HTMLMediaElement): HTMLMediaElement;
  detach(element?: HTMLMediaElement): HTMLMediaElement[] | HTMLMediaElement;
}

export interface PublicationLike {
  track?: TrackLike;
  isSubscribed: boolean;
}

export interface RoomLike {
  remoteParticipants: ReadonlyMap<
    string,
    { trackPublications: ReadonlyMap<string, PublicationLike> }
  >;
  on(event: string, listener: (...args: never[]) => void): unknown;
  off(event: string, listener: (...args: never[]) => void): unknown;
  connect(url: string, token: string): Promise<void>;
  disconnect(): unknown;
}

export interface PlayerPage {
  video: HTMLVideoElement | null;
  createAudio(): HTMLAudioElement;
}

export function startPlayer(
  room: RoomLike,
  url: string,
  token: string,
  page: PlayerPage,
  setState: (state: PlayerState) => void,
): () => void {
  const audios = new Map<TrackLike, HTMLMediaElement>();
  let stopped = false;
  const set = (state: PlayerState) => !stopped && setState(state);

  const anyVideo = () =>
    [...room.remoteParticipants.values()].some((p) =>
      [...p.trackPublications.values()].some(
        (pub) => pub.isSubscribed && pub.track?.kind === "video",
      ),
    );

  const attach = (track: TrackLike) => {
    if (track.kind === "video" && page.video) {
      track.attach(page.video);
      set("connected");
    } else if (track.kind === "audio" && !audios.has(track)) {
      const element = page.createAudio();
      track.attach(element);
      audios.set(track, element);
    }
  };
  const removeAudio = (track: TrackLike) => {
    const element = audios.get(track);
    if (!element) return;
    audios.delete(track);
    element.remove();
  };

  const onSubscribed = (track: TrackLike) => attach(track);
  const onUnsubscribed = (track: TrackLike) => {
    track.detach();
    removeAudio(track);
    if (track.kind === "video" && !anyVideo()) set("no-stream");
  };
  const onConnectionState = (state: string) => {
    if (state === "disconnected") set("disconnected");
    else if (state === "connecting" || state === "reconnecting") set("connecting");
  };
  const onDisconnected = () => set("disconnected");

  room.on("trackSubscribed", onSubscribed);
  room.on("trackUnsubscribed", onUnsubscribed);
  room.on("connectionStateChanged", onConnectionState);
  room.on("disconnected", onDisconnected);

  room.connect(url, token).then(
    () => {
      if (stopped) return;
      const tracks = [...room.remoteParticipants.values()].flatMap((p) =>
        [...p.trackPublications.values()].flatMap((pub) =>
          pub.isSubscribed && pub.track ? [pub.track] : [],
        ),
      );
      tracks.forEach(attach);
      if (!tracks.some((t) => t.kind === "video")) set("no-stream");
    },
    () => set("error"),
  );

  return () => {
    stopped = true;
    room.off("trackSubscribed", onSubscribed);
    room.off("trackUnsubscribed", onUnsubscribed);
    room.off("connectionStateChanged", onConnectionState);
    room.off("disconnected", onDisconnected);
    for (const [track, element] of audios) {
      track.detach(element);
      element.remove();
    }
    audios.clear();
    void room.disconnect();
  };
}

export const PLAYER_TEXTS: Record<Exclude<PlayerState, "connected">, [string, string?]> = {
  connecting: ["正在连接直播..."],
  "no-stream": ["主播暂未开播", "开播后将自动连接"],
  error: ["连接失败", "请检查网络后重试"],
  disconnected: ["直播已结束", "感谢观看"],
};
