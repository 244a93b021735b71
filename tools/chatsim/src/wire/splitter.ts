// Cuts the byte stream of one link into packets: several packets may share a WebSocket message
// and one packet may span several. PING and PONG are their header byte alone.

import { readRemainingLength } from "./bytes.ts";
import { PacketType } from "./packets.ts";

export class PacketSplitter {
  private pending: Buffer = Buffer.alloc(0);

  /** The whole packets now available; throws `WireError` on a remaining length over 4 bytes. */
  push(chunk: Uint8Array): Buffer[] {
    this.pending =
      this.pending.length === 0 ? Buffer.from(chunk) : Buffer.concat([this.pending, chunk]);
    const out: Buffer[] = [];
    let at = 0;
    while (at < this.pending.length) {
      const type = (this.pending[at] as number) >> 4;
      if (type === PacketType.PING || type === PacketType.PONG) {
        out.push(this.pending.subarray(at, at + 1));
        at += 1;
        continue;
      }
      const length = readRemainingLength(this.pending, at + 1);
      if (length === "incomplete") break;
      const size = 1 + length.size + length.value;
      if (at + size > this.pending.length) break;
      out.push(this.pending.subarray(at, at + size));
      at += size;
    }
    this.pending = this.pending.subarray(at);
    return out;
  }

  /** Bytes that wait for the rest of their packet. */
  get buffered(): number {
    return this.pending.length;
  }
}
