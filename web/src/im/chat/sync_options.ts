// Options of a message pull through the provider.

export const PullMode = { Down: 0, Up: 1 } as const;
export type PullMode = (typeof PullMode)[keyof typeof PullMode];

export class SyncMessageOptions {
  startMessageSeq = 0;
  endMessageSeq = 0;
  limit = 30;
  pullMode: PullMode = PullMode.Down;
}
