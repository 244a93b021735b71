// An animated sticker: the animation data is fetched from the chat service's own origin only and
// played in a loop, 208 px high, by a player that evaluates no expressions (the light build).

import { useEffect, useRef, useState } from "react";
import { LottieSticker } from "../../../im/model/contents/basic";
import type { MessageWrap } from "../../../data/message_wrap";
import type { CellContext } from "../cell_context";
import { MessageBase } from "../frame/MessageBase";
import { stickerFileURL } from "../links/safe_links";

export interface StickerPlayer {
  /** Plays animation data in a loop inside `container`; gives the stop. */
  play(container: HTMLElement, animationData: unknown): () => void;
}

export interface StickerServices {
  serviceOrigin: string;
  player: StickerPlayer;
  fetchJSON(url: string): Promise<unknown>;
}

type Phase = "loading" | "ready" | "failed";

export function LottieStickerCell({
  message,
  context,
  services,
}: {
  message: MessageWrap;
  context: CellContext;
  services: StickerServices;
}) {
  const url = message.content instanceof LottieSticker ? message.content.url : "";
  const [phase, setPhase] = useState<Phase>("loading");
  const holder = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let stop: (() => void) | undefined;
    let alive = true;
    const address = stickerFileURL(context.imageURL(url), services.serviceOrigin);
    const load = async () => {
      if (!address) throw new Error("sticker outside the chat service");
      const data = await services.fetchJSON(address);
      if (!alive || !holder.current) return;
      stop = services.player.play(holder.current, data);
      setPhase("ready");
    };
    load().catch(() => {
      if (alive) setPhase("failed");
    });
    return () => {
      alive = false;
      stop?.();
    };
  }, [url, context, services]);
  return (
    <MessageBase message={message} context={context} hiddeBubble>
      <div style={{ height: 208, width: 208 }} className="relative">
        <div ref={holder} className="h-full w-full" />
        {phase !== "ready" && (
          <span className="absolute inset-0 flex items-center justify-center text-xs text-[var(--vn-text-secondary)]">
            {phase === "loading" ? "加载中..." : "[贴图加载失败]"}
          </span>
        )}
      </div>
    </MessageBase>
  );
}
