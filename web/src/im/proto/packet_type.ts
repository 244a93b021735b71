// Packet types of the IM link (high nibble of a packet's first byte).

export const PacketType = {
  Reserved: 0,
  CONNECT: 1,
  CONNACK: 2,
  SEND: 3,
  SENDACK: 4,
  RECV: 5,
  RECVACK: 6,
  PING: 7,
  PONG: 8,
  DISCONNECT: 9,
  SUB: 10,
  SUBACK: 11,
  Event: 12,
} as const;

export type PacketType = (typeof PacketType)[keyof typeof PacketType];

const NAMES = new Map<number, string>(Object.entries(PacketType).map(([name, v]) => [v, name]));

export function packetTypeName(type: number): string {
  return NAMES.get(type) ?? String(type);
}

export const DeviceFlagApp = 0;
export const DeviceFlagWeb = 1;
export const DeviceFlagPC = 2;

export const StreamFlag = { START: 0, ING: 1, END: 2 } as const;
export type StreamFlag = (typeof StreamFlag)[keyof typeof StreamFlag];

export const SubscribeAction = { subscribe: 0, unsubscribe: 1 } as const;
export type SubscribeAction = (typeof SubscribeAction)[keyof typeof SubscribeAction];
