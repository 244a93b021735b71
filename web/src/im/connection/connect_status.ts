// The link's states and what its listeners are told.

export const ConnectStatus = {
  Disconnect: 0,
  Connected: 1,
  Connecting: 2,
  ConnectFail: 3,
  ConnectKick: 4,
} as const;

export type ConnectStatus = (typeof ConnectStatus)[keyof typeof ConnectStatus];

export class ConnectionInfo {
  /** The server node of the connection; 0 unless the CONNACK named one. */
  nodeId = 0;
}

export type ConnectStatusListener = (
  status: ConnectStatus,
  reasonCode: number,
  info?: ConnectionInfo,
) => void;

/** Called with the time from a PING to its PONG in ms (9999 when the link stopped answering). */
export type ConnectDelayListener = (delay: number) => void;
