export const MessageStatus = {
  Wait: 0,
  Normal: 1,
  OnlySave: 2,
  Uploading: 3,
  Fail: 4,
} as const;

export type MessageStatus = (typeof MessageStatus)[keyof typeof MessageStatus];
