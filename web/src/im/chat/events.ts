// Server events (Event packets) and the stream listeners: the event manager hands each event to
// its listeners; nothing in the client notifies the stream listeners.

import { parseJSON } from "../../lib/json";
import { fail, ok, type Result } from "../../lib/result";
import { utf8Decode } from "../../lib/utf8";
import type { EventPacket } from "../proto/packets";
import { ListenerList } from "../listener_list";

export class VnEvent {
  constructor(
    readonly id: string,
    readonly type: string,
    readonly timestamp: number,
    readonly data: Uint8Array,
    readonly dataJson: unknown,
  ) {}

  /** The event of a packet; data that is not UTF-8 JSON is a failure. */
  static fromPacket(packet: EventPacket): Result<VnEvent> {
    const text = utf8Decode(packet.data);
    if (!text.ok) return text;
    const json = parseJSON(text.value);
    if (!json.ok) return fail(json.error);
    return ok(new VnEvent(packet.id, packet.type, packet.timestamp, packet.data, json.value));
  }
}

export type EventListener = (event: VnEvent) => void;

export class VnEventManager {
  private readonly listeners = new ListenerList<EventListener>();

  addEventListener(listener: EventListener): void {
    this.listeners.add(listener);
  }

  removeEventListener(listener: EventListener): void {
    this.listeners.remove(listener);
  }

  notifyEvent(event: VnEvent): void {
    this.listeners.call(event);
  }
}

export type StreamListener = (stream: unknown) => void;

export class StreamManager {
  private readonly listeners = new ListenerList<StreamListener>();

  addStreamListener(listener: StreamListener): void {
    this.listeners.add(listener);
  }

  removeStreamListener(listener: StreamListener): void {
    this.listeners.remove(listener);
  }

  notifyStream(stream: unknown): void {
    this.listeners.call(stream);
  }
}

/** The text-stream event names. */
export const EventType = {
  TextMessageStart: "___TextMessageStart",
  TextMessageContent: "___TextMessageContent",
  TextMessageEnd: "___TextMessageEnd",
} as const;
