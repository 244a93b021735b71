// The chat toolbar's red-envelope button, only in group conversations.

import { Gift } from "lucide-react";
import { useState } from "react";
import type { ConversationContext } from "../chat";
import { GROUP_CHANNEL } from "./red_envelope_send";
import { postConfirmed } from "./confirmed_post";
import { SendRedPacketModal } from "./SendRedPacketModal";
import { useWalletServices } from "./wallet_services";

const buttonLook =
  "inline-flex h-7 w-7 items-center justify-center rounded-md text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none";

export function RedPacketToolbar({
  conversationContext,
}: {
  conversationContext: ConversationContext;
}) {
  const [open, setOpen] = useState(false);
  const { sendAcks } = useWalletServices();
  const channel = conversationContext.channel();
  if (channel.channelType !== GROUP_CHANNEL) return null;
  return (
    <>
      <button
        type="button"
        title="发红包"
        aria-label="发红包"
        data-testid="toolbar-redpacket"
        className={buttonLook}
        onClick={() => setOpen(true)}
      >
        <Gift size={18} />
      </button>
      {open && (
        <SendRedPacketModal
          open={open}
          onClose={() => setOpen(false)}
          channel={channel}
          post={(content, queued) =>
            postConfirmed(() => conversationContext.sendMessage(content, channel), sendAcks, queued)
          }
        />
      )}
    </>
  );
}
