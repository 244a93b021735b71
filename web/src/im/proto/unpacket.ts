// Splits the binary WebSocket messages of one connection into whole packets. A message may hold
// several packets, or part of one; the rest waits for the next message. Messages wait in a queue
// as they came, so that adding one costs the same however much waits before it, and a packet is
// joined from two messages only when it lies across them. The end of a socket's stream is marked
// in the queue: what that socket left of an unfinished packet is dropped there, so the bytes of
// the next socket never complete it.

import { consoleLogger, type Logger } from "../../lib/log";
import { MAX_VARIABLE_LENGTH_BYTES } from "./decoder";
import { PacketType } from "./packet_type";

export interface SplitResult {
  /** The whole packets found, in order. */
  packets: Uint8Array[];
  /** Set when the data cannot be split (a remaining length longer than 4 bytes). */
  error?: string;
}

/** One step of the splitter: the next whole packet, the end of a socket's stream, none yet (its
 *  bytes have not all arrived), or data that cannot be split. */
export type TakeResult =
  { packet: Uint8Array } | { endOfStream: true } | { error: string } | undefined;

/** Marks the end of a socket's stream in the queue. */
const END_OF_STREAM = null;
type Queued = Uint8Array | typeof END_OF_STREAM;

const EMPTY = new Uint8Array(0);

export class PacketSplitter {
  /** The message being split. */
  private buffer: Uint8Array = EMPTY;
  /** Where its bytes not yet taken begin. */
  private offset = 0;
  /** The messages (and stream ends) after it, oldest first, from `head` on. */
  private queue: Queued[] = [];
  private head = 0;
  private queuedBytes = 0;

  constructor(private readonly log: Logger = consoleLogger("【IM】")) {}

  /** Empties the buffer and the queue (a new socket has opened, or the link is closed). */
  reset(): void {
    this.buffer = EMPTY;
    this.offset = 0;
    this.queue = [];
    this.head = 0;
    this.queuedBytes = 0;
  }

  /** The bytes not yet taken, whole packets and unfinished ones. */
  get pending(): number {
    return this.buffer.length - this.offset + this.queuedBytes;
  }

  /** Whether anything waits to be taken: bytes, or the end of a stream. */
  get waiting(): boolean {
    return this.pending > 0 || this.head < this.queue.length;
  }

  /** Every whole packet of the data and of what waited before it. */
  unpacket(data: Uint8Array): SplitResult {
    this.push(data);
    const packets: Uint8Array[] = [];
    for (let next = this.take(); next; next = this.take()) {
      if ("error" in next) return { packets, error: next.error };
      if ("packet" in next) packets.push(next.packet);
    }
    return { packets };
  }

  /** Adds a message's bytes after those that wait. They are kept, not copied: the socket hands
   *  over each message in bytes of its own, which nobody writes to afterwards. */
  push(data: Uint8Array): void {
    if (data.length === 0) return;
    this.queue.push(data);
    this.queuedBytes += data.length;
  }

  /**
   * The socket the messages came from is gone: its whole packets are still taken, in order;
   * an unfinished packet at its end is dropped when reached.
   */
  endStream(): void {
    this.queue.push(END_OF_STREAM);
  }

  /** Takes the next whole packet off the front (a long message is split one packet at a time,
   *  so that its handling can be spread over several tasks): a view of the message's bytes. */
  take(): TakeResult {
    for (;;) {
      const found = this.takeFromBuffer();
      if (found !== "short") return found;
      const advanced = this.advance();
      if (advanced === "none") return undefined;
      if (advanced === "end") return { endOfStream: true };
    }
  }

  /** The next whole packet of the buffer; "short" when its bytes end before the packet does. */
  private takeFromBuffer(): TakeResult | "short" {
    const buffer = this.buffer;
    const start = this.offset;
    if (start >= buffer.length) return "short";
    const first = buffer[start] as number;
    if (first >> 4 === PacketType.PONG) {
      this.offset = start + 1;
      return { packet: buffer.subarray(start, start + 1) };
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
      if (this.nothingQueued()) this.log.info("包的剩余长度的长度不够完整！");
      return "short";
    }
    const size = 1 + lengthBytes + remaining;
    const available = buffer.length - start;
    if (available < size) {
      if (this.nothingQueued()) this.log.info("还有包未到，存入缓存！！！");
      return "short";
    }
    if (available > size) this.log.info("粘包  大于1个包");
    this.offset = start + size;
    return { packet: buffer.subarray(start, start + size) };
  }

  /** Whether no message waits behind the buffer (its short packet waits for the next one). */
  private nothingQueued(): boolean {
    return this.head === this.queue.length;
  }

  /**
   * Brings the next queued message into the buffer, after the bytes left of the current one;
   * at the end of a stream what is left is dropped.
   */
  private advance(): "message" | "end" | "none" {
    if (this.head === this.queue.length) return "none";
    const next = this.queue[this.head];
    this.queue[this.head] = END_OF_STREAM; // let the bytes go
    this.head++;
    if (this.head === this.queue.length) {
      this.queue = [];
      this.head = 0;
    } else if (this.head >= 1024 && this.head * 2 >= this.queue.length) {
      this.queue = this.queue.slice(this.head);
      this.head = 0;
    }
    const rest = this.buffer.length - this.offset;
    if (next === END_OF_STREAM || next === undefined) {
      if (rest > 0) this.log.warn("连接已断开，丢弃不完整的包", rest);
      this.buffer = EMPTY;
      this.offset = 0;
      return "end";
    }
    this.queuedBytes -= next.length;
    if (rest === 0) {
      this.buffer = next;
    } else {
      const joined = new Uint8Array(rest + next.length);
      joined.set(this.buffer.subarray(this.offset));
      joined.set(next, rest);
      this.buffer = joined;
    }
    this.offset = 0;
    return "message";
  }
}
