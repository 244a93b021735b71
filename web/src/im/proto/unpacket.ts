// Splits the binary WebSocket messages of one connection into whole packets. A message may hold
// several packets, or part of one; the rest waits in the buffer for the next message.

import { consoleLogger, type Logger } from "../../lib/log";
import { MAX_VARIABLE_LENGTH_BYTES } from "./decoder";
import { PacketType } from "./packet_type";

export interface SplitResult {
  /** The whole packets found, in order. */
  packets: Uint8Array[];
  /** Set when the data cannot be split (a remaining length longer than 4 bytes). */
  error?: string;
}

/** One step of the splitter: the next whole packet, none yet (its bytes have not all arrived),
 *  or data that cannot be split. */
export type TakeResult = { packet: Uint8Array } | { error: string } | undefined;

export class PacketSplitter {
  private buffer = new Uint8Array(0);
  /** Where the bytes not yet taken begin. */
  private offset = 0;

  constructor(private readonly log: Logger = consoleLogger("【IM】")) {}

  /** Empties the buffer (a new socket has opened). */
  reset(): void {
    this.buffer = new Uint8Array(0);
    this.offset = 0;
  }

  /** The bytes waiting for the rest of their packet, or not yet taken. */
  get pending(): number {
    return this.buffer.length - this.offset;
  }

  /** Every whole packet of the data and of what waited before it. */
  unpacket(data: Uint8Array): SplitResult {
    this.push(data);
    const packets: Uint8Array[] = [];
    for (let next = this.take(); next; next = this.take()) {
      if ("error" in next) return { packets, error: next.error };
      packets.push(next.packet);
    }
    return { packets };
  }

  /** Adds a message's bytes after those that wait. */
  push(data: Uint8Array): void {
    if (this.offset === this.buffer.length) {
      this.buffer = Uint8Array.from(data);
      this.offset = 0;
      return;
    }
    const rest = this.buffer.subarray(this.offset);
    const joined = new Uint8Array(rest.length + data.length);
    joined.set(rest);
    joined.set(data, rest.length);
    this.buffer = joined;
    this.offset = 0;
  }

  /** Takes the next whole packet off the front (a long message is split one packet at a time,
   *  so that its handling can be spread over several tasks). */
  take(): TakeResult {
    const buffer = this.buffer;
    const start = this.offset;
    if (start >= buffer.length) return undefined;
    const first = buffer[start] as number;
    if (first >> 4 === PacketType.PONG) {
      this.offset = start + 1;
      return { packet: buffer.slice(start, start + 1) };
    }
    let remaining = 0;
    let multiplier = 1;
    let lengthBytes = 0;
    let complete = false;
    while (start + 1 + lengthBytes < buffer.length) {
      const byte = buffer[start + 1 + lengthBytes] as number;
      lengthBytes++;
      remaining += (byte & 0x7f) * multiplier;
      multiplier *= 128;
      if ((byte & 0x80) === 0) {
        complete = true;
        break;
      }
      if (lengthBytes === MAX_VARIABLE_LENGTH_BYTES) {
        this.reset();
        return { error: "remaining length is longer than 4 bytes" };
      }
    }
    if (!complete) {
      this.log.info("包的剩余长度的长度不够完整！");
      return undefined;
    }
    const size = 1 + lengthBytes + remaining;
    const available = buffer.length - start;
    if (available < size) {
      this.log.info("还有包未到，存入缓存！！！");
      return undefined;
    }
    if (available > size) this.log.info("粘包  大于1个包");
    this.offset = start + size;
    return { packet: buffer.slice(start, start + size) };
  }
}
