// The emoji button of the toolbar and its panel, a card above the button that opens on hover at
// once and closes 120 ms after the pointer leaves: the emoji tab, then one tab per sticker
// category. An emoji is appended to the input; a sticker is sent at once.

import { Popover } from "@base-ui/react/popover";
import { Smile, Sticker } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { Emoji } from "../../../data/emoji";
import type { StickerPlayer } from "../../cells/sticker/LottieStickerCell";
import type { ConversationContext } from "../../screen/conversation_context";
import {
  stickerContent,
  type StickerCategory,
  type StickerItem,
  type StickerStore,
} from "./sticker_store";

export const PANEL_CLOSE_DELAY_MS = 120;

const EMOJI_FONT = '"Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji", sans-serif';

export interface EmojiPanelServices {
  emoji(): readonly Emoji[];
  stickers: StickerStore;
  /** The file address of a service path. */
  fileURL(path: string): string;
  /** Fetches a sticker's animation data; rejects when it cannot. */
  fetchAnimation(url: string): Promise<unknown>;
  player: StickerPlayer;
}

export function EmojiToolbar({
  context,
  services,
}: {
  context: ConversationContext;
  services: EmojiPanelServices;
}) {
  const [open, setOpen] = useState(false);
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger
        openOnHover
        delay={0}
        closeDelay={PANEL_CLOSE_DELAY_MS}
        aria-label="表情"
        data-testid="toolbar-emoji"
        className="inline-flex h-7 w-7 items-center justify-center rounded-md text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
      >
        <Smile size={18} />
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Positioner side="top" align="start" sideOffset={6} className="z-40">
          <Popover.Popup
            data-testid="emoji-panel"
            className="w-[420px] rounded-lg border border-[var(--vn-border)] bg-[var(--vn-bg)] shadow-xl outline-none"
          >
            <EmojiPanel
              services={services}
              onEmoji={(key) => context.insertText(key)}
              onSticker={(item) => {
                setOpen(false);
                void context.sendMessage(stickerContent(item)).catch(() => {});
              }}
            />
          </Popover.Popup>
        </Popover.Positioner>
      </Popover.Portal>
    </Popover.Root>
  );
}

type Tab = { kind: "emoji" } | { kind: "sticker"; category: string };

export function EmojiPanel({
  services,
  onEmoji,
  onSticker,
}: {
  services: EmojiPanelServices;
  onEmoji(key: string): void;
  onSticker(item: StickerItem): void;
}) {
  const [tab, setTab] = useState<Tab>({ kind: "emoji" });
  const [categories, setCategories] = useState<StickerCategory[]>(services.stickers.categories);
  const [stickers, setStickers] = useState<StickerItem[]>([]);

  useEffect(() => {
    let alive = true;
    void services.stickers.loadCategories().then((list) => {
      if (alive) setCategories(list);
    });
    return () => {
      alive = false;
    };
  }, [services]);

  useEffect(() => {
    if (tab.kind !== "sticker") return;
    let alive = true;
    void services.stickers.stickers(tab.category).then((list) => {
      if (alive) setStickers(list);
    });
    return () => {
      alive = false;
    };
  }, [services, tab]);

  return (
    <div className="flex flex-col">
      <div className="h-[236px] overflow-y-auto p-2">
        {tab.kind === "emoji" ? (
          <div className="grid grid-cols-10 gap-0.5">
            {services.emoji().map((emoji) => (
              <button
                key={emoji.name}
                type="button"
                title={emoji.key}
                style={{ fontFamily: EMOJI_FONT }}
                onClick={() => onEmoji(emoji.key)}
                className="flex h-9 w-9 items-center justify-center rounded-md text-xl leading-none transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
              >
                {emoji.key}
              </button>
            ))}
          </div>
        ) : (
          <div className="grid grid-cols-5 gap-1">
            {stickers.map((item) => (
              <StickerTile
                key={item.path}
                item={item}
                services={services}
                onClick={() => onSticker(item)}
              />
            ))}
          </div>
        )}
      </div>
      <div className="flex h-10 items-center gap-1 border-t border-[var(--vn-border)] px-2">
        <TabButton
          selected={tab.kind === "emoji"}
          onClick={() => setTab({ kind: "emoji" })}
          label="表情"
        >
          <Smile size={18} />
        </TabButton>
        {categories.map((c) => (
          <TabButton
            key={c.category}
            label={c.category}
            selected={tab.kind === "sticker" && tab.category === c.category}
            onClick={() => {
              setStickers([]);
              setTab({ kind: "sticker", category: c.category });
            }}
          >
            <CategoryCover url={services.fileURL(c.cover)} />
          </TabButton>
        ))}
      </div>
    </div>
  );
}

function TabButton({
  selected,
  onClick,
  label,
  children,
}: {
  selected: boolean;
  onClick(): void;
  label: string;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={selected}
      onClick={onClick}
      className={`flex h-8 w-8 items-center justify-center rounded-md text-[var(--vn-text-secondary)] transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none ${
        selected ? "bg-[var(--vn-bg-tertiary)] text-[var(--vn-text)]" : ""
      }`}
    >
      {children}
    </button>
  );
}

function CategoryCover({ url }: { url: string }) {
  const [failed, setFailed] = useState(false);
  if (!url || failed) return <Sticker size={18} />;
  return (
    <img src={url} alt="" onError={() => setFailed(true)} className="h-6 w-6 object-contain" />
  );
}

function StickerTile({
  item,
  services,
  onClick,
}: {
  item: StickerItem;
  services: EmojiPanelServices;
  onClick(): void;
}) {
  const holder = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let alive = true;
    let stop: (() => void) | undefined;
    services
      .fetchAnimation(services.fileURL(item.path))
      .then((data) => {
        if (alive && holder.current) stop = services.player.play(holder.current, data);
      })
      .catch(() => {});
    return () => {
      alive = false;
      stop?.();
    };
  }, [item.path, services]);
  return (
    <button
      type="button"
      data-testid="sticker-tile"
      onClick={onClick}
      style={{ width: 74, height: 74 }}
      className="rounded-md p-1 transition hover:bg-[var(--vn-hover)] focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] focus-visible:outline-none"
    >
      <div ref={holder} className="h-full w-full" />
    </button>
  );
}
