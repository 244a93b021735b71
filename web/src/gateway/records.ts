// The records that the page and the local gateway exchange: requests arrive as event payloads,
// answers and published events leave as command arguments.

export type TargetType = "user" | "group";

/** Payload of `gateway://send-request`. */
export interface SendRequestEvent {
  requestId: string;
  targetType: TargetType;
  targetId: string;
  content: string;
}

/** Payload of `gateway://send-image-request`; a null `targetId` means the pinned group. */
export interface SendImageRequest {
  requestId: string;
  targetId: string | null;
  fileName: string;
  mimeType: string;
  imageBase64: string;
}

/** Payload of `gateway://top-group-request` and `gateway://group-list-request`. */
export interface QueryRequest {
  requestId: string;
}

/** Payload of `gateway://group-members-request`. */
export interface MembersRequest {
  requestId: string;
  targetId: string;
}

export interface SendMessageResult {
  requestId: string;
  targetType: TargetType;
  targetId: string;
  targetTitle?: string;
  clientMsgNo?: string;
  messageId?: string;
  messageSeq?: number;
  timestamp?: number;
}

export interface GroupInfo {
  channelId: string;
  title: string;
  unread: number;
  timestamp: number;
  isTop: boolean;
}

export type TopGroupInfo = Omit<GroupInfo, "isTop">;

export interface GroupMember {
  uid: string;
  name: string;
}

interface FrontendResponse {
  requestId: string;
  success: boolean;
  error?: string;
}

export interface FrontendSendResponse extends FrontendResponse {
  result?: SendMessageResult;
}

export interface FrontendTopGroupResponse extends FrontendResponse {
  group?: TopGroupInfo | null;
}

export interface FrontendGroupListResponse extends FrontendResponse {
  groups?: GroupInfo[];
}

export interface FrontendGroupMemberResponse extends FrontendResponse {
  members?: GroupMember[];
}

/** The argument `event` of `gateway_publish_event`. */
export interface FrontendGatewayEvent {
  event: string;
  payload: unknown;
}

/** The payload of `onLogin`; the gateway keeps `token` for itself and passes the rest on. */
export interface LoginPayload {
  uid: string;
  name: string;
  appId: string;
  apiBase: string;
  token: string;
}

/** The payload of `onMessage` and `onGroupMessage`. */
export interface MessagePayload {
  messageId?: string;
  clientMsgNo: string;
  messageSeq?: number;
  timestamp: number;
  content: string;
  msgType: string;
  imageUrl?: string;
  senderName?: string;
  targetType: TargetType;
  targetId: string;
  fromUid: string;
  isSelf: boolean;
}

export interface GatewaySettings {
  enabled: boolean;
  bindAddr: string;
  bearerToken: string;
}

export interface GatewayStatus {
  enabled: boolean;
  connectedCount: number;
  authenticatedCount: number;
  uid: string | null;
  name: string | null;
}

export interface GatewayTestResult {
  enabled: boolean;
  bindAddr: string;
  listening: boolean;
  clientCount: number;
}

/** The native events the gateway emits to the main window. */
export const GatewayEvents = {
  settingsChanged: "gateway://settings-changed",
  sendRequest: "gateway://send-request",
  topGroupRequest: "gateway://top-group-request",
  groupListRequest: "gateway://group-list-request",
  groupMembersRequest: "gateway://group-members-request",
  sendImageRequest: "gateway://send-image-request",
} as const;
