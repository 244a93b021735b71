// The chat tab's list column: the header ("消息", search, "+"), then the conversation list.
// A click on a row opens its conversation on the right.

import { Plus, Search } from "lucide-react";
import { useCallback, useContext, useMemo } from "react";
import { channelSettingManager } from "../../channel_settings";
import { RUZoz } from "../../core/ruzoz";
import type { ConversationWrap } from "../../data/conversation_wrap";
import { useProviderListener } from "../../data/use_provider_listener";
import { ChatVM, CONVERSATION_LIST_ID } from "../../conversation_list/chat_vm";
import { ConversationList } from "../../conversation_list/ConversationList";
import { liveChatPort } from "../../conversation_list/live_chat_port.page";
import { liveListWatch } from "../../conversation_list/live_list_watch";
import { rowActions } from "../../conversation_list/row_actions";
import { dataLayer } from "../../core/data_source_module";
import { startWindowDrag } from "../drag_region.page";
import { OpenChannelContext } from "../../core/open_channel";
import { IconButton } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { ChatMenusPopover } from "./ChatMenusPopover";
import { GlobalSearchDialog } from "./GlobalSearchDialog";
import { showToast } from "../../ui/toast";

function listScroll() {
  const element = () => document.getElementById(CONVERSATION_LIST_ID);
  return {
    read: () => element()?.scrollTop,
    write: (offset: number) => {
      const el = element();
      if (el) el.scrollTop = offset;
    },
  };
}

export function ChatPage() {
  const port = useMemo(() => liveChatPort(), []);
  const vm = useProviderListener(() => new ChatVM(port, listScroll()));
  const openChannel = useContext(OpenChannelContext);
  const watch = useMemo(() => liveListWatch(), []);
  const actions = useMemo(
    () =>
      rowActions({
        settings: channelSettingManager,
        deleteConversation: (channel) =>
          dataLayer().conversationProvider.deleteConversation(channel),
        toast: (type, title) => showToast(type, title),
      }),
    [],
  );
  const open = useCallback(
    (wrap: ConversationWrap) => {
      vm.selectConversation(wrap);
      RUZoz.endpoints.showConversation(wrap.channel);
    },
    [vm],
  );
  const clear = useCallback(
    (channel: ConversationWrap["channel"]) => void vm.clearMessages(channel),
    [vm],
  );

  return (
    <div className="flex h-full flex-col bg-[var(--vn-bg)]" data-testid="chat-page">
      <div
        className="flex h-[52px] flex-none items-center gap-1 px-4"
        onMouseDown={startWindowDrag}
      >
        <span className="flex-1 text-[16px] font-semibold text-[var(--vn-text)]">消息</span>
        <IconButton
          title="搜索"
          data-testid="chat-search"
          onClick={() => vm.setShowGlobalSearch(true)}
        >
          <Search size={17} />
        </IconButton>
        <ChatMenusPopover
          open={vm.showAddPopover}
          onOpenChange={(on) => vm.setShowAddPopover(on)}
          trigger={<Plus size={18} />}
        />
      </div>
      {vm.loading && vm.conversations.length === 0 ? (
        <div className="flex flex-1 items-start justify-center pt-10">
          <Spinner size={24} />
        </div>
      ) : (
        <ConversationList
          conversations={vm.conversations}
          select={openChannel}
          onClick={open}
          onClearMessages={clear}
          digestDeps={port}
          watch={watch}
          actions={actions}
        />
      )}
      {vm.showGlobalSearch && <GlobalSearchDialog onClose={() => vm.setShowGlobalSearch(false)} />}
    </div>
  );
}
