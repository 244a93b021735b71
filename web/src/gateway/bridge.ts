// The page's half of the local gateway. It carries out the requests that the gateway emits to
// the main window (sends, the pinned group, the group list, a group's members, image sends) and
// answers each exactly once through the gateway's resolve commands; it publishes the signed-in
// user's login and every message that the chat manager reports while the gateway is enabled.

import type { ImPort } from "../im/port";
import { Channel, ChannelTypeGroup, ChannelTypePerson } from "../im/model/channel";
import { MessageText } from "../im/model/contents/basic";
import type { Message } from "../im/model/message";
import type { Logger } from "../lib/log";
import type { NativeEvent, Unlisten } from "../native";
import type { ChannelInfoLookup } from "../data/channel_lookup";
import { groupConversations, topGroupOf } from "./groups";
import { sendImageToGroup, type ImageSize } from "./image_send";
import { groupMembers } from "./member_names";
import { buildMessagePayload } from "./message_payload";
import {
  GatewayEvents,
  type FrontendGatewayEvent,
  type FrontendGroupListResponse,
  type FrontendGroupMemberResponse,
  type FrontendSendResponse,
  type FrontendTopGroupResponse,
  type GatewaySettings,
  type GroupInfo,
  type LoginPayload,
  type MembersRequest,
  type QueryRequest,
  type SendImageRequest,
  type SendRequestEvent,
  type TopGroupInfo,
} from "./records";
import { sendResult, type MessageSender } from "./send_result";

/** The window property that marks a page whose bridge has started. */
export const BRIDGE_FLAG = "__VARNIK_GATEWAY_BRIDGE_READY__";

export interface BridgeNative {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T>(event: string, cb: (event: NativeEvent<T>) => void): Unlisten;
}

/** The sign-in record as the login publication reads it. */
export interface SignedInUser {
  uid: string;
  name: string;
  appId: string;
  token: string;
}

export type BridgeIm = Pick<
  ImPort,
  "addMessageListener" | "send" | "conversations" | "getChannelInfo"
>;

export interface BridgeDeps {
  native: BridgeNative;
  /** The signed-in user, or undefined when nobody is signed in. */
  signedIn(): SignedInUser | undefined;
  /** Registers a sign-in hook of the application core. */
  addOnLogin(hook: () => void): void;
  /** The REST client's base URL. */
  apiBase(): string;
  /** A GET of the REST API; rejects on failure. */
  restGet(path: string): Promise<unknown>;
  /** The IM client: its messages, sends, conversations and channel information. */
  im: BridgeIm;
  loadImageDimensions(url: string): Promise<ImageSize>;
  log: Logger;
}

type Answer =
  | FrontendSendResponse
  | FrontendTopGroupResponse
  | FrontendGroupListResponse
  | FrontendGroupMemberResponse;

interface Handler<T> {
  event: string;
  /** The resolve command that carries the answer. */
  command: string;
  /** The error when nobody is signed in. */
  signedOut: string;
  /** The error when the work throws without a message of its own (none: no error text). */
  fallback?: string;
  /** The log line when the answer cannot be delivered. */
  answerFailed: string;
  run(request: T): Promise<Answer>;
}

/** The error's own message, else `fallback`. */
function errorText(error: unknown, fallback: string | undefined): string | undefined {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}

function requestIdOf(payload: unknown): string {
  const id = (payload as { requestId?: unknown } | null)?.requestId;
  return typeof id === "string" ? id : "";
}

export class GatewayBridge {
  /** The gateway's `enabled` as last learned; publishing happens only while it is true. */
  private enabled = false;

  private readonly channelInfo: ChannelInfoLookup;
  private readonly send: MessageSender;

  constructor(private readonly deps: BridgeDeps) {
    this.channelInfo = (channel) => deps.im.getChannelInfo(channel);
    this.send = (content, channel) => deps.im.send(content, channel);
  }

  async start(): Promise<void> {
    const { native } = this.deps;
    try {
      const settings = (await native.invoke("get_gateway_settings")) as GatewaySettings | null;
      this.enabled = settings?.enabled === true;
    } catch {
      this.enabled = false;
    }
    native.listen<{ enabled?: unknown }>(GatewayEvents.settingsChanged, (event) => {
      const was = this.enabled;
      this.enabled = event.payload?.enabled === true;
      if (!was && this.enabled) this.publishLogin();
    });
    this.deps.addOnLogin(() => this.publishLogin());
    if (this.deps.signedIn()) this.publishLogin();
    this.deps.im.addMessageListener((message) => this.publishMessage(message));
    for (const handler of this.handlers()) this.listenTo(handler);
  }

  getGroupConversations(): GroupInfo[] {
    return groupConversations(this.deps.im.conversations(), this.channelInfo);
  }

  getTopGroup(): TopGroupInfo | null {
    return topGroupOf(this.getGroupConversations());
  }

  /** Publishes an event while the gateway is enabled; a missing listener is no failure. */
  publish(event: string, payload: unknown): void {
    if (!this.enabled) return;
    const record: FrontendGatewayEvent = { event, payload };
    this.deps.native.invoke("gateway_publish_event", { event: record }).catch((error: unknown) => {
      const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
      if (text.includes("channel closed") || text.includes("本地网关广播失败")) return;
      this.deps.log.warn(`发布 ${event} 失败（非 IM SDK 错误）`, error);
    });
  }

  publishLogin(): void {
    const user = this.deps.signedIn();
    if (!user) return;
    const payload: LoginPayload = {
      uid: user.uid,
      name: user.name,
      appId: user.appId,
      apiBase: this.deps.apiBase(),
      token: user.token,
    };
    this.publish("onLogin", payload);
  }

  private publishMessage(message: Message): void {
    if (!this.enabled) return; // no payload to build

    const group = message.channel.channelType === ChannelTypeGroup;
    const selfUid = this.deps.signedIn()?.uid ?? "";
    const payload = buildMessagePayload(message, selfUid, this.channelInfo);
    this.publish(group ? "onGroupMessage" : "onMessage", payload);
  }

  private listenTo<T>(handler: Handler<T>): void {
    this.deps.native.listen<T>(handler.event, (event) => {
      void this.handle(handler, event.payload);
    });
  }

  /** Runs one request and gives exactly one answer. */
  private async handle<T>(handler: Handler<T>, request: T): Promise<void> {
    const requestId = requestIdOf(request);
    let answer: Answer;
    if (!this.deps.signedIn()) {
      answer = { requestId, success: false, error: handler.signedOut };
    } else {
      try {
        answer = await handler.run(request);
      } catch (error) {
        const text = errorText(error, handler.fallback);
        answer =
          text === undefined
            ? { requestId, success: false }
            : { requestId, success: false, error: text };
      }
    }
    try {
      await this.deps.native.invoke(handler.command, { response: answer });
    } catch (error) {
      this.deps.log.error(handler.answerFailed, error);
    }
  }

  private handlers(): [
    Handler<SendRequestEvent>,
    Handler<QueryRequest>,
    Handler<QueryRequest>,
    Handler<MembersRequest>,
    Handler<SendImageRequest>,
  ] {
    return [
      {
        event: GatewayEvents.sendRequest,
        command: "gateway_resolve_send_request",
        signedOut: "客户端未登录，无法发送消息",
        fallback: "REDAD 发送失败",
        answerFailed: "回传发送结果失败",
        run: (request) => this.sendText(request),
      },
      {
        event: GatewayEvents.topGroupRequest,
        command: "gateway_resolve_top_group_request",
        signedOut: "客户端未登录，无法查询置顶群",
        answerFailed: "回传置顶群结果失败",
        run: async ({ requestId }) => {
          const group = this.getTopGroup();
          if (!group) return { requestId, success: false, error: "当前没有可用的置顶群" };
          return { requestId, success: true, group };
        },
      },
      {
        event: GatewayEvents.groupListRequest,
        command: "gateway_resolve_group_list_request",
        signedOut: "客户端未登录，无法查询群列表",
        answerFailed: "回传群列表结果失败",
        run: async ({ requestId }) => ({
          requestId,
          success: true,
          groups: this.getGroupConversations(),
        }),
      },
      {
        event: GatewayEvents.groupMembersRequest,
        command: "gateway_resolve_group_member_request",
        signedOut: "客户端未登录，无法查询群成员",
        fallback: "查询群成员失败",
        answerFailed: "回传群成员结果失败",
        run: async ({ requestId, targetId }) => ({
          requestId,
          success: true,
          members: await groupMembers(String(targetId), {
            get: (path) => this.deps.restGet(path),
            channelInfo: this.channelInfo,
          }),
        }),
      },
      {
        event: GatewayEvents.sendImageRequest,
        command: "gateway_resolve_send_request",
        signedOut: "客户端未登录，无法发送图片",
        fallback: "发送群图片失败",
        answerFailed: "回传发送结果失败",
        run: (request) => this.sendImageToGroup(request),
      },
    ];
  }

  private async sendText(request: SendRequestEvent): Promise<FrontendSendResponse> {
    const group = request.targetType === "group";
    const channel = new Channel(request.targetId, group ? ChannelTypeGroup : ChannelTypePerson);
    const title = group
      ? this.getGroupConversations().find((entry) => entry.channelId === request.targetId)?.title
      : undefined;
    const message = await this.send(new MessageText(request.content), channel);
    return {
      requestId: request.requestId,
      success: true,
      result: sendResult(request.requestId, request.targetType, request.targetId, title, message),
    };
  }

  /** Carries out an image request; gives the answer (throws what fails along the way). */
  sendImageToGroup(request: SendImageRequest): Promise<FrontendSendResponse> {
    return sendImageToGroup(request, {
      groups: () => this.getGroupConversations(),
      topGroup: () => this.getTopGroup(),
      send: this.send,
      loadImageDimensions: this.deps.loadImageDimensions,
    });
  }
}

/**
 * Starts `bridge` unless this page's bridge has started already (the flag on `host`, the page's
 * window). Gives whether it started.
 */
export function startBridgeOnce(host: object, bridge: () => GatewayBridge): boolean {
  const flags = host as Record<string, unknown>;
  if (flags[BRIDGE_FLAG]) return false;
  flags[BRIDGE_FLAG] = true;
  void bridge().start();
  return true;
}
