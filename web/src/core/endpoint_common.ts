// The sign-in hooks, conversation opening and the smaller extension points that feature
// modules register into.

import type { ReactNode } from "react";
import { EndpointCategory, EndpointID, type EndpointManager } from "./endpoint_manager";
import type { ChannelRef, ConversationState } from "./im_link";
import type { ContextRouteManager } from "./route_manager";

export interface ShowConversationOptions {
  initLocateMessageSeq?: number;
  [extra: string]: unknown;
}

export interface ConversationPageProps {
  channel: ChannelRef;
  /** The view's key: the channel key, with "-" and the sequence when locating. */
  viewKey: string;
  locateMessageSeq: number;
}

/** The message to open at: the given one, else the first unread; 0 means the end. */
export function locateMessageSeq(
  opts: ShowConversationOptions | undefined,
  conversation: ConversationState | undefined,
): number {
  const given = opts?.initLocateMessageSeq ?? 0;
  if (given > 0) return given;
  if (!conversation) return 0;
  const last = conversation.lastMessageSeq ?? 0;
  if (conversation.unread > 0 && last > conversation.unread) return last - conversation.unread;
  return 0;
}

export function channelKey(channel: ChannelRef): string {
  return `${channel.channelID}-${channel.channelType}`;
}

export interface EndpointCommonDeps {
  endpoints: EndpointManager;
  routeRight: ContextRouteManager;
  conversation: (channel: ChannelRef) => ConversationState | undefined;
  /** Sets the open channel (the views that show it redraw). */
  opened: (channel: ChannelRef) => void;
}

type Hook = () => void;

export class EndpointCommon {
  private readonly loginHooks: Hook[] = [];
  private conversationPage: ((props: ConversationPageProps) => ReactNode) | undefined;

  constructor(private readonly deps: EndpointCommonDeps) {
    deps.endpoints.setMethod(EndpointID.showConversation, (param) => {
      const { channel, opts } = param as { channel: ChannelRef; opts?: ShowConversationOptions };
      const seq = locateMessageSeq(opts, deps.conversation(channel));
      const viewKey = seq > 0 ? `${channelKey(channel)}-${seq}` : channelKey(channel);
      const page = this.conversationPage?.({ channel, viewKey, locateMessageSeq: seq });
      if (page !== undefined) deps.routeRight.replaceToRoot(page);
      return undefined;
    });
  }

  /** The conversation page that `showConversation` opens (set by the chat screens). */
  setConversationPage(factory: (props: ConversationPageProps) => ReactNode): void {
    this.conversationPage = factory;
  }

  addOnLogin(fn: Hook): void {
    this.loginHooks.push(fn);
  }

  removeOnLogin(fn: Hook): void {
    const at = this.loginHooks.indexOf(fn);
    if (at >= 0) this.loginHooks.splice(at, 1);
  }

  /** Calls the sign-in hooks in registration order. */
  callOnLogin(): void {
    for (const fn of [...this.loginHooks]) fn();
  }

  showConversation(channel: ChannelRef, opts?: ShowConversationOptions): void {
    this.deps.opened(channel);
    this.deps.endpoints.invoke(EndpointID.showConversation, { channel, opts });
  }

  registerContactsHeader(sid: string, handler: (p: unknown) => unknown, sort = 0): void {
    this.deps.endpoints.setMethod(sid, handler, {
      category: EndpointCategory.contactsHeader,
      sort,
    });
  }
  contactsHeaders<T = ReactNode>(): T[] {
    return this.deps.endpoints.invokes<T>(EndpointCategory.contactsHeader);
  }

  registerMessageContextMenus(
    sid: string,
    handler: (message: unknown, context: unknown) => unknown,
    sort = 0,
  ): void {
    this.deps.endpoints.setMethod(
      sid,
      (p) => {
        const { message, context } = p as { message: unknown; context: unknown };
        return handler(message, context);
      },
      { category: EndpointCategory.messageContextMenus, sort },
    );
  }
  messageContextMenus<T = unknown>(message: unknown, context: unknown): T[] {
    return this.deps.endpoints.invokes<T>(EndpointCategory.messageContextMenus, {
      message,
      context,
    });
  }

  registerChatToolbar(sid: string, handler: (context: unknown) => unknown, sort = 0): void {
    this.deps.endpoints.setMethod(sid, handler, { category: EndpointCategory.chatToolbars, sort });
  }
  chatToolbars<T = ReactNode>(context: unknown): T[] {
    return this.deps.endpoints.invokes<T>(EndpointCategory.chatToolbars, context);
  }

  registerChannelHeaderRightItem(sid: string, handler: (p: unknown) => unknown, sort = 0): void {
    this.deps.endpoints.setMethod(sid, handler, {
      category: EndpointCategory.channelHeaderRightItems,
      sort,
    });
  }
  channelHeaderRightItems<T = ReactNode>(channel: ChannelRef): T[] {
    return this.deps.endpoints.invokes<T>(EndpointCategory.channelHeaderRightItems, { channel });
  }

  registerOrganizationalTool(_sid: string, handler: (p: unknown) => unknown): void {
    this.deps.endpoints.setMethod(EndpointCategory.organizational, handler, {
      category: EndpointCategory.organizational,
    });
  }
  organizationalTool<T = ReactNode>(channel: ChannelRef, render: unknown): T | undefined {
    return this.deps.endpoints.invoke<T>(EndpointCategory.organizational, { channel, render });
  }

  registerOrganizationalLayer(_sid: string, handler: (p: unknown) => unknown): void {
    this.deps.endpoints.setMethod(EndpointCategory.organizationalLayer, handler, {
      category: EndpointCategory.organizationalLayer,
    });
  }
  organizationalLayer<T = ReactNode>(channel: ChannelRef): T | undefined {
    return this.deps.endpoints.invoke<T>(EndpointCategory.organizationalLayer, { channel });
  }
}
