// The page of the open conversation in the right column: the header (back at narrow widths,
// avatar and name toggling the "聊天信息" panel, the member count), the conversation screen and
// the panel sliding in over the right edge.

import { ChevronLeft } from "lucide-react";
import { useMemo, useState } from "react";
import { ChannelSettingsPanel } from "../../channel_settings";
import { Conversation, type ConversationContext } from "../../chat/screen";
import type { ChannelRef } from "../../core/im_link";
import { Channel } from "../../im/model/channel";
import { startWindowDrag } from "../drag_region.page";
import { VnAvatar } from "../../services/avatar/VnAvatar";
import { headerTitle, memberCountText } from "./channel_header";
import { useConversationPage } from "./content_page.page";

export interface ChatContentPageProps {
  channel: ChannelRef;
  initLocateMessageSeq?: number;
}

export function ChatContentPage({ channel: ref, initLocateMessageSeq = 0 }: ChatContentPageProps) {
  const channel = useMemo(
    () => new Channel(ref.channelID, ref.channelType),
    [ref.channelID, ref.channelType],
  );
  const { info, back } = useConversationPage(channel);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [context, setContext] = useState<ConversationContext | undefined>(undefined);
  const title = headerTitle(channel, info);
  const members = memberCountText(info);
  const screenKey =
    initLocateMessageSeq > 0
      ? `${channel.getChannelKey()}-${initLocateMessageSeq}`
      : channel.getChannelKey();
  const toggle = () => setSettingsOpen((open) => !open);

  return (
    <div
      className="relative flex h-full flex-col overflow-hidden bg-[var(--vn-bg)]"
      data-testid="conversation-page"
      data-channel={channel.getChannelKey()}
      data-locate={initLocateMessageSeq}
    >
      <header
        className="flex h-[52px] flex-none items-center gap-2 border-b border-[var(--vn-border)] pr-[132px] pl-3"
        onMouseDown={startWindowDrag}
      >
        <button
          type="button"
          aria-label="返回"
          title="返回"
          className="vn-narrow-only inline-flex h-8 w-8 items-center justify-center rounded-full text-[var(--vn-text-secondary)] outline-none hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          onClick={back}
        >
          <ChevronLeft size={20} />
        </button>
        <button
          type="button"
          aria-label="聊天信息"
          data-testid="conversation-header-avatar"
          className="flex-none rounded-full outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          onClick={toggle}
        >
          <VnAvatar channel={channel} style={{ width: 40, height: 40 }} />
        </button>
        <div className="flex min-w-0 flex-col">
          <button
            type="button"
            data-testid="conversation-title"
            className="truncate text-left text-[15px] font-medium text-[var(--vn-text)] outline-none hover:underline focus-visible:underline"
            onClick={toggle}
          >
            {title}
          </button>
          {members && (
            <span className="text-[12px] text-[var(--vn-text-secondary)]">{members}</span>
          )}
        </div>
      </header>
      <div
        className="min-h-0 flex-1 transition-[margin] duration-150"
        style={{ marginRight: settingsOpen ? "var(--vn-settings-width)" : 0 }}
      >
        <Conversation
          key={screenKey}
          channel={channel}
          initLocateMessageSeq={initLocateMessageSeq}
          onContext={setContext}
        />
      </div>
      <div
        data-testid="channel-settings"
        aria-hidden={!settingsOpen}
        className={`absolute top-[52px] right-0 bottom-0 w-[var(--vn-settings-width)] border-l border-[var(--vn-border)] bg-[var(--vn-bg)] transition-transform duration-150 ${
          settingsOpen ? "translate-x-0" : "invisible translate-x-full"
        }`}
      >
        {settingsOpen && (
          <ChannelSettingsPanel
            channel={channel}
            conversationContext={context}
            onClose={() => setSettingsOpen(false)}
          />
        )}
      </div>
    </div>
  );
}
