// One WebSocket to the IM server, opened at construction, binary messages as byte arrays. Once
// `close()` has run, none of its socket's callbacks reach the owner any more.

import type { Logger } from "../../lib/log";

/** The part of the page's WebSocket that the link uses (Node tests pass the `ws` package's). */
export interface WebSocketLike {
  binaryType: string;
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  send(data: Uint8Array): void;
  close(): void;
}

export type WebSocketFactory = (addr: string) => WebSocketLike;

const OPEN = 1;

export interface SocketEvents {
  onOpen(): void;
  onMessage(bytes: Uint8Array): void;
  onClose(): void;
  onError(): void;
}

function defaultFactory(addr: string): WebSocketLike {
  return new WebSocket(addr) as unknown as WebSocketLike;
}

function bytesOf(data: unknown): Uint8Array | undefined {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (Array.isArray(data)) {
    // the `ws` package may hand over fragments
    const parts = data as Uint8Array[];
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
  return undefined;
}

export class VnWebsocket {
  /** Set by `close()`: the socket's later callbacks are silenced. */
  destory = false;
  private readonly socket: WebSocketLike;

  constructor(
    readonly addr: string,
    events: SocketEvents,
    private readonly log: Logger,
    factory: WebSocketFactory = defaultFactory,
  ) {
    this.socket = factory(addr);
    this.socket.binaryType = "arraybuffer";
    this.socket.onopen = () => {
      if (!this.destory) events.onOpen();
    };
    this.socket.onmessage = (event) => {
      if (this.destory) return;
      const bytes = bytesOf(event.data);
      if (bytes) events.onMessage(bytes);
    };
    this.socket.onclose = () => {
      if (!this.destory) events.onClose();
    };
    this.socket.onerror = () => {
      if (!this.destory) events.onError();
    };
  }

  get isOpen(): boolean {
    return this.socket.readyState === OPEN;
  }

  /** Sends when the socket is open; otherwise the bytes are dropped. */
  send(bytes: Uint8Array): void {
    if (this.destory || this.socket.readyState !== OPEN) {
      this.log.warn("ws尚未连接，无法发送消息: ", this.socket.readyState);
      return;
    }
    this.socket.send(bytes);
  }

  close(): void {
    this.destory = true;
    try {
      this.socket.close();
    } catch (error) {
      this.log.warn("关闭连接失败", error instanceof Error ? error.message : String(error));
    }
  }
}
