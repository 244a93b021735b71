// The IM client of the receive benchmarks, signed in as "me" over an in-memory socket to a
// scripted server: the socket is open and the server has answered the connect, so the next frame
// the server makes is a message the client receives.

import { silentLogger } from "../../web/src/lib/log";
import { REDAD } from "../../web/src/im/client";
import type { ConnectManagerOptions } from "../../web/src/im/connection/connect_manager";
import {
  fakeSockets,
  FakeServerLink,
  type FakeSocket,
} from "../../web/src/im/connection/testing";

export interface FakeLink {
  im: REDAD;
  socket: FakeSocket;
  server: FakeServerLink;
}

export function connectedClient(options: ConnectManagerOptions): FakeLink {
  const { factory, sockets } = fakeSockets();
  const im = new REDAD((config) => {
    config.logger = silentLogger;
    config.platform = factory;
    config.addr = "ws://bench/im";
    config.uid = "me";
  }, options);
  im.connect();
  const socket = sockets[0] as FakeSocket;
  socket.open();
  const server = new FakeServerLink(socket);
  server.connack();
  return { im, socket, server };
}
