// The chat tab's list column: the header ("消息", search, "+"), then the conversation list.
// A click on a row opens its conversation on the right.

import { Plus, Search } from "lucide-react";
import { useCallback, useContext } from "react";
import type { ConversationWrap } from "../../data/conversation_wrap";
import { useProviderListener } from "../../data/use_provider_listener";
import { ChatVM, CONVERSATION_LIST_ID } from "../../conversation_list/chat_vm";
import { ConversationList } from "../../conversation_list/ConversationList";
import { startWindowDrag } from "../drag_region.page";
import { OpenChannelContext } from "../../core/open_channel";
import { IconButton } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { useChatPageServices } from "./chat_page.page";
import { ChatMenusPopover } from "./ChatMenusPopover";
import { GlobalSearchDialog } from "./GlobalSearchDialog";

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
  const { port, watch, actions, chatMenus, showConversation } = useChatPageServices();
  const vm = useProviderListener(() => new ChatVM(port, listScroll()));
  const openChannel = useContext(OpenChannelContext);
  const open = useCallback(
    (wrap: ConversationWrap) => {
      vm.selectConversation(wrap);
      showConversation(wrap.channel);
    },
    [vm, showConversation],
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
          menus={chatMenus}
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
          listVersion={vm.listVersion}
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
