// The conversation screen over the page's services: the screen object's services, the message
// cells, the pinned-message bar a module registered, and the base view's toasts and
// confirmation.

import { memo } from "react";
import type { Channel } from "../../im/model/channel";
import { showToast } from "../../ui/toast";
import { baseView } from "./base_view.page";
import { ensureCellContents, pageCellFor } from "./cell_services.page";
import type { ConversationContext } from "./conversation_context";
import { ConversationScreen, type ScreenUI } from "./conversation_screen";
import { ConversationView } from "./ConversationView";
import { pagePinnedBar, pageScreenDeps } from "./screen_deps.page";

export interface PageConversationProps {
  channel: Channel;
  /** A message sequence number to open at; 0 or absent for the newest. */
  initLocateMessageSeq?: number;
  onContext?(conversation: ConversationContext): void;
}

/**
 * The screen of one channel. It renders again only when its props change: the page that holds it
 * keeps the context it reports in its own state, and that must not draw the rows a second time.
 */
export const PageConversation = memo(function PageConversation({
  channel,
  initLocateMessageSeq,
  onContext,
}: PageConversationProps) {
  const ui: ScreenUI = {
    toast: (text) => showToast("error", text),
    confirm: (text) => confirmWithBaseView(text),
  };
  return (
    <ConversationView
      create={() => {
        ensureCellContents();
        return new ConversationScreen(channel, pageScreenDeps(), initLocateMessageSeq ?? 0);
      }}
      cellFor={pageCellFor}
      pinnedBar={pagePinnedBar}
      ui={ui}
      onContext={onContext}
    />
  );
});

/** The base context's confirmation: true on "确定", false on "取消" or without one. */
function confirmWithBaseView(text: string): Promise<boolean> {
  const base = baseView();
  if (!base) return Promise.resolve(false);
  return new Promise((resolve) =>
    base.showAlert({ content: text, onOk: () => resolve(true), onCancel: () => resolve(false) }),
  );
}
