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

export class PacketSplitter {
  private buffer = new Uint8Array(0);

  constructor(private readonly log: Logger = consoleLogger("【IM】")) {}

  /** Empties the buffer (a new socket has opened). */
  reset(): void {
    this.buffer = new Uint8Array(0);
  }

  /** The bytes waiting for the rest of their packet. */
  get pending(): number {
    return this.buffer.length;
  }

  unpacket(data: Uint8Array): SplitResult {
    this.append(data);
    const packets: Uint8Array[] = [];
    let start = 0;
    while (start < this.buffer.length) {
      const first = this.buffer[start] as number;
      if (first >> 4 === PacketType.PONG) {
        packets.push(this.buffer.slice(start, start + 1));
        start += 1;
        continue;
      }
      let remaining = 0;
      let multiplier = 1;
      let lengthBytes = 0;
      let complete = false;
      while (start + 1 + lengthBytes < this.buffer.length) {
        const byte = this.buffer[start + 1 + lengthBytes] as number;
        lengthBytes++;
        remaining += (byte & 0x7f) * multiplier;
        multiplier *= 128;
        if ((byte & 0x80) === 0) {
          complete = true;
          break;
        }
        if (lengthBytes === MAX_VARIABLE_LENGTH_BYTES) {
          this.reset();
          return { packets, error: "remaining length is longer than 4 bytes" };
        }
      }
      if (!complete) {
        this.log.info("包的剩余长度的长度不够完整！");
        break;
      }
      const size = 1 + lengthBytes + remaining;
      const available = this.buffer.length - start;
      if (available < size) {
        this.log.info("还有包未到，存入缓存！！！");
        break;
      }
      if (available > size) this.log.info("粘包  大于1个包");
      packets.push(this.buffer.slice(start, start + size));
      start += size;
    }
    this.buffer = this.buffer.slice(start);
    return { packets };
  }

  private append(data: Uint8Array): void {
    if (this.buffer.length === 0) {
      this.buffer = Uint8Array.from(data);
      return;
    }
    const joined = new Uint8Array(this.buffer.length + data.length);
    joined.set(this.buffer);
    joined.set(data, this.buffer.length);
    this.buffer = joined;
  }
}
