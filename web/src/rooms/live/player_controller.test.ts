// The player against a fake room raising the library's events.

import { describe, expect, it, vi } from "vitest";
import {
  startPlayer,
  type PlayerState,
  type PublicationLike,
  type RoomLike,
  type TrackLike,
} from "./player_controller";

class FakeRoom implements RoomLike {
  remoteParticipants = new Map<string, { trackPublications: Map<string, PublicationLike> }>();
  listeners = new Map<string, (...args: never[]) => void>();
  connect = vi.fn(async () => {});
  disconnect = vi.fn();
  on(event: string, listener: (...args: never[]) => void) {
    this.listeners.set(event, listener);
  }
  off(event: string) {
    this.listeners.delete(event);
  }
  emit(event: string, ...args: unknown[]) {
    (this.listeners.get(event) as ((...a: unknown[]) => void) | undefined)?.(...args);
  }
}

const track = (kind: string): TrackLike => ({
  kind,
  attach: vi.fn((e?: HTMLMediaElement) => e as HTMLMediaElement),
  detach: vi.fn(() => []),
});
const element = () => ({ remove: vi.fn() }) as unknown as HTMLAudioElement;

function setup(publications: PublicationLike[] = [], connect?: () => Promise<void>) {
  const room = new FakeRoom();
  room.remoteParticipants.set("host", {
    trackPublications: new Map(publications.map((p, i) => [String(i), p])),
  });
  if (connect) room.connect.mockImplementation(connect);
  const states: PlayerState[] = [];
  const audios: HTMLAudioElement[] = [];
  const page = {
    video: {} as HTMLVideoElement,
    createAudio: () => (audios.push(element()), audios.at(-1) as HTMLAudioElement),
  };
  const stop = startPlayer(room, "wss://lk", "tok", page, (s) => states.push(s));
  return { room, states, audios, stop };
}

describe("startPlayer", () => {
  it("attaches what is already subscribed once connected", async () => {
    const video = track("video");
    const { states, room } = setup([{ isSubscribed: true, track: video }]);
    await Promise.resolve();
    await Promise.resolve();
    expect(room.connect).toHaveBeenCalledWith("wss://lk", "tok");
    expect(video.attach).toHaveBeenCalled();
    expect(states).toEqual(["connected"]);
  });

  it("says no stream without video, and connects a later one", async () => {
    const { states, room } = setup();
    await Promise.resolve();
    await Promise.resolve();
    expect(states).toEqual(["no-stream"]);
    const video = track("video");
    room.emit("trackSubscribed", video);
    room.emit("connectionStateChanged", "reconnecting");
    room.emit("trackUnsubscribed", video);
    room.emit("disconnected");
    expect(states).toEqual(["no-stream", "connected", "connecting", "no-stream", "disconnected"]);
  });

  it("a failed connection is an error", async () => {
    const { states } = setup([], () => Promise.reject(new Error("refused")));
    await new Promise((r) => setTimeout(r, 0));
    expect(states).toEqual(["error"]);
  });

  it("removes hidden audio elements when their track goes and when stopped", () => {
    const { room, audios, stop } = setup();
    const a1 = track("audio");
    const a2 = track("audio");
    room.emit("trackSubscribed", a1);
    room.emit("trackSubscribed", a2);
    expect(audios).toHaveLength(2);
    room.emit("trackUnsubscribed", a1);
    expect(audios[0]?.remove).toHaveBeenCalled();
    expect(audios[1]?.remove).not.toHaveBeenCalled();
    stop();
    expect(audios[1]?.remove).toHaveBeenCalled();
    expect(room.disconnect).toHaveBeenCalled();
    expect(room.listeners.size).toBe(0);
  });
});
