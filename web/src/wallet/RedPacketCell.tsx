// The red-envelope message: a red card with the blessing and "VARNIK 红包" with the trail; a
// click opens the envelope's dialog.

import { MessageRedPacket } from "../im/model/contents/basic";
import { MessageBase, MessageTrail, type CellProps } from "../chat";
import { useState } from "react";
import { DEFAULT_BLESSING } from "./red_envelope_detail";
import { RedPacketDetailModal } from "./RedPacketDetailModal";

export function RedPacketCell({ message, context }: CellProps) {
  const [open, setOpen] = useState(false);
  const content = message.content instanceof MessageRedPacket ? message.content : undefined;
  const id = content?.redpacketNo ?? "";
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <button
        type="button"
        data-testid="redpacket-card"
        data-redpacket={id}
        onClick={() => setOpen(true)}
        className="w-60 overflow-hidden rounded-xl bg-[#f0643a] text-left text-white shadow-sm outline-none transition hover:brightness-105 focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
      >
        <div className="flex items-center gap-3 px-3 py-3">
          <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-md bg-[#f9d48b] text-[20px] font-semibold text-[#c2410c]">
            ￥
          </span>
          <span className="line-clamp-2 text-[14px] leading-5">
            {content?.blessing || DEFAULT_BLESSING}
          </span>
        </div>
        <div className="flex items-center justify-between bg-[var(--vn-bg)] px-3 py-1 text-[11px] text-[var(--vn-text-secondary)]">
          <span>VARNIK 红包</span>
          <MessageTrail message={message} />
        </div>
      </button>
      {open && <RedPacketDetailModal open={open} onClose={() => setOpen(false)} redPacketId={id} />}
    </MessageBase>
  );
}
