// The rows of settings sections: value, multi-line value, switch, icon, button, tip and avatar.

import { Switch } from "@base-ui/react/switch";
import { ChevronRight } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { ListItemButtonType } from "./list_item_types";

const rowShape =
  "flex w-full min-h-11 items-center gap-3 px-3 py-2 text-left text-sm outline-none transition hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)]";
const rowLook = `${rowShape} text-[var(--vn-text)]`;

export interface ListItemProps {
  title: string;
  subTitle?: string;
  onClick?: () => void;
}

export function ListItem({ title, subTitle, onClick }: ListItemProps) {
  return (
    <button type="button" className={rowLook} onClick={onClick}>
      <span className="shrink-0">{title}</span>
      <span className="min-w-0 flex-1 truncate text-right text-[var(--vn-text-secondary)]">
        {subTitle}
      </span>
      {onClick && <ChevronRight size={16} className="shrink-0 text-[var(--vn-text-secondary)]" />}
    </button>
  );
}

export function ListItemMuliteLine({ title, subTitle, onClick }: ListItemProps) {
  const empty = !subTitle;
  return (
    <button type="button" className={`${rowLook} flex-col !items-stretch`} onClick={onClick}>
      <span className="flex items-center gap-3">
        <span className="flex-1">{title}</span>
        {empty && <span className="text-[var(--vn-text-secondary)]">未设置</span>}
        <ChevronRight size={16} className="shrink-0 text-[var(--vn-text-secondary)]" />
      </span>
      {!empty && (
        <span className="line-clamp-4 whitespace-pre-wrap break-words text-xs leading-5 text-[var(--vn-text-secondary)]">
          {subTitle}
        </span>
      )}
    </button>
  );
}

/** The row object a switch hands back to its owner, who shows and clears the loading state. */
export interface SwitchRowControl {
  setLoading(flag: boolean): void;
}

export interface ListItemSwitchProps {
  title: string;
  checked: boolean;
  onCheck(checked: boolean, row: SwitchRowControl): void | Promise<void>;
}

export function ListItemSwitch({ title, checked, onCheck }: ListItemSwitchProps) {
  const [loading, setLoading] = useState(false);
  const control = useRef<SwitchRowControl>({ setLoading });
  return (
    <label className={`${rowLook} cursor-pointer`}>
      <span className="flex-1">{title}</span>
      {loading && (
        <span className="inline-block h-3.5 w-3.5 animate-spin rounded-full border-2 border-[var(--vn-border)] border-t-[var(--vn-theme)]" />
      )}
      <Switch.Root
        checked={checked}
        disabled={loading}
        aria-label={title}
        onCheckedChange={() => void onCheck(!checked, control.current)}
        className="relative inline-flex h-[22px] w-[38px] shrink-0 items-center rounded-full bg-[var(--vn-border)] outline-none transition focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] data-[checked]:bg-[var(--vn-theme)] data-[disabled]:opacity-60"
      >
        <Switch.Thumb className="block h-[18px] w-[18px] translate-x-[2px] rounded-full bg-white shadow transition data-[checked]:translate-x-[18px]" />
      </Switch.Root>
    </label>
  );
}

export function ListItemIcon({
  title,
  icon,
  onClick,
}: {
  title: string;
  icon: ReactNode;
  onClick?: () => void;
}) {
  return (
    <button type="button" className={rowLook} onClick={onClick}>
      <span className="flex-1">{title}</span>
      {icon}
      {onClick && <ChevronRight size={16} className="shrink-0 text-[var(--vn-text-secondary)]" />}
    </button>
  );
}

export function ListItemButton({
  title,
  type = ListItemButtonType.default,
  onClick,
}: {
  title: string;
  type?: number;
  onClick?: () => void;
}) {
  const colour =
    type === ListItemButtonType.warn ? "text-[var(--vn-danger)]" : "text-[var(--vn-theme)]";
  return (
    <button type="button" className={`${rowShape} justify-center ${colour}`} onClick={onClick}>
      {title}
    </button>
  );
}

export function ListItemTip({ tip }: { tip: ReactNode }) {
  return <div className="px-3 py-3 text-center text-xs text-[var(--vn-text-secondary)]">{tip}</div>;
}

export interface ListItemAvatarProps {
  title: string;
  avatar: ReactNode;
  /** Chooses one image file; the owner pushes the cropper and uploads what it gives. */
  onFile(file: File): void;
}

export function ListItemAvatar({ title, avatar, onFile }: ListItemAvatarProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <button type="button" className={rowLook} onClick={() => input.current?.click()}>
      <span className="flex-1">{title}</span>
      {avatar}
      <ChevronRight size={16} className="shrink-0 text-[var(--vn-text-secondary)]" />
      <input
        ref={input}
        type="file"
        accept="image/*"
        hidden
        onClick={(e) => e.stopPropagation()}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) onFile(file);
        }}
      />
    </button>
  );
}
