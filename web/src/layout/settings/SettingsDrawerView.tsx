// The settings drawer that slides in from the left of the tab column: the user's header, the
// wallet, theme, notifications, gateway, version and cache rows, and signing out.

import { Switch } from "@base-ui/react/switch";
import {
  ChevronRight,
  Globe,
  Info,
  LogOut,
  Moon,
  BellRing,
  Settings,
  Trash2,
  Wallet,
} from "lucide-react";
import { useEffect, type ReactNode } from "react";
import { Channel, ChannelTypePerson } from "../../im/model/channel";
import { consoleLogger } from "../../lib/log";
import { VnAvatar } from "../../services/avatar/VnAvatar";
import type { MainVM } from "../main_vm";
import { clearCache, formatCacheSize, type ClearCacheDeps } from "./cache_size";
import type { CacheSizeState } from "./use_cache_size";
import { showToast } from "../../ui/toast";

const log = consoleLogger("【SettingsDrawer】");

function DrawerRow({
  icon,
  title,
  right,
  danger,
  testId,
  onClick,
}: {
  icon: ReactNode;
  title: ReactNode;
  right?: ReactNode;
  danger?: boolean;
  testId?: string;
  onClick?: () => void;
}) {
  return (
    <div
      role={onClick ? "button" : undefined}
      tabIndex={onClick ? 0 : undefined}
      data-testid={testId}
      onClick={onClick}
      onKeyDown={(event) => {
        if (onClick && (event.key === "Enter" || event.key === " ")) {
          event.preventDefault();
          onClick();
        }
      }}
      className={`flex h-11 cursor-default items-center gap-3 px-5 text-[14px] outline-none hover:bg-[var(--vn-hover)] focus-visible:bg-[var(--vn-hover)] ${
        danger ? "text-[var(--vn-danger)]" : "text-[var(--vn-text)]"
      }`}
    >
      <span className={danger ? "" : "text-[var(--vn-text-secondary)]"}>{icon}</span>
      <span className="flex-1">{title}</span>
      {right}
    </div>
  );
}

function DrawerSwitch({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange(on: boolean): void;
}) {
  return (
    <Switch.Root
      aria-label={label}
      checked={checked}
      onCheckedChange={onChange}
      onClick={(event) => event.stopPropagation()}
      className="relative inline-flex h-5 w-9 flex-none items-center rounded-full bg-[var(--vn-border)] outline-none transition focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] data-[checked]:bg-[var(--vn-theme)]"
    >
      <Switch.Thumb className="ml-0.5 inline-block h-4 w-4 rounded-full bg-white shadow transition data-[checked]:translate-x-4" />
    </Switch.Root>
  );
}

/** What the drawer reads and changes of the page. */
export interface DrawerPage extends Pick<ClearCacheDeps, "clearCache" | "clearAvatarMemory"> {
  /** The signed-in user. */
  uid: string;
  name: string;
  dark: boolean;
  notificationsOn: boolean;
  appVersion: string;
  setDark(on: boolean): void;
  setNotifications(on: boolean): void;
  /** Fetches the user's record into the sign-in record. */
  refreshOwnRecord(): Promise<void>;
  openWallet(): void;
  logout(): Promise<void>;
}

export interface SettingsDrawerProps {
  vm: MainVM;
  cache: CacheSizeState;
}

export function SettingsDrawerView({
  vm,
  cache,
  page,
}: SettingsDrawerProps & { page: DrawerPage }) {
  const toast = (type: "success" | "error", title: string) => showToast(type, title);
  const open = vm.settingSelected;
  const close = () => {
    vm.setFlag("settingSelected", false);
  };
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") vm.setFlag("settingSelected", false);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open, vm]);
  const { dark, notificationsOn } = page;

  const openProfile = () => {
    close();
    page.refreshOwnRecord().then(
      () => {
        vm.setFlag("showMeInfo", true);
      },
      (error: unknown) => log.warn("获取个人信息失败", error),
    );
  };

  const checkVersion = () => {
    close();
    if (vm.hasNewVersion) vm.setFlag("showNewVersion", true);
    else toast("success", "已经是最新版本");
  };

  const clear = () => {
    close();
    void clearCache({
      clearCache: () => page.clearCache(),
      clearAvatarMemory: () => page.clearAvatarMemory(),
      reloadSize: cache.reload,
      toast,
    });
  };

  return (
    <>
      <div
        className={`fixed inset-0 z-40 bg-[var(--vn-scrim)] transition-opacity duration-300 ${open ? "opacity-100" : "pointer-events-none opacity-0"}`}
        onClick={close}
        data-testid="drawer-backdrop"
        aria-hidden
      />
      <aside
        aria-label="设置"
        aria-hidden={!open}
        data-testid="settings-drawer"
        data-open={open ? "1" : "0"}
        className={`fixed top-0 bottom-0 left-0 z-50 flex w-[300px] flex-col bg-[var(--vn-bg)] shadow-xl transition-transform duration-300 ${
          open ? "translate-x-0" : "invisible -translate-x-full"
        }`}
      >
        <div
          role="button"
          tabIndex={0}
          data-testid="drawer-profile"
          onClick={openProfile}
          onKeyDown={(event) => event.key === "Enter" && openProfile()}
          className="flex items-center gap-3 bg-[var(--vn-bg-secondary)] px-5 pt-10 pb-6 outline-none hover:brightness-[0.98]"
        >
          <VnAvatar
            channel={new Channel(page.uid, ChannelTypePerson)}
            style={{ width: 52, height: 52 }}
          />
          <div className="min-w-0 flex-1">
            <div
              className="truncate text-[16px] font-medium text-[var(--vn-text)]"
              data-testid="main-user-name"
            >
              {page.name || "未命名"}
            </div>
            <div className="mt-1 text-[12px] text-[var(--vn-text-secondary)]">查看个人信息</div>
          </div>
          <ChevronRight size={16} className="text-[var(--vn-text-secondary)]" />
        </div>
        <div className="flex-1 overflow-y-auto py-2">
          <DrawerRow icon={<Settings size={18} />} title="设置" onClick={openProfile} />
          <DrawerRow
            icon={<Wallet size={18} />}
            title="钱包"
            testId="drawer-wallet"
            onClick={() => {
              close();
              page.openWallet();
            }}
          />
          <DrawerRow
            icon={<Moon size={18} />}
            title="夜间模式"
            onClick={() => page.setDark(!dark)}
            right={
              <DrawerSwitch label="夜间模式" checked={dark} onChange={(on) => page.setDark(on)} />
            }
          />
          <DrawerRow
            icon={<BellRing size={18} />}
            title="桌面通知"
            testId="drawer-notifications"
            onClick={() => {
              page.setNotifications(!notificationsOn);
              vm.notifyListener();
            }}
            right={
              <DrawerSwitch
                label="桌面通知"
                checked={notificationsOn}
                onChange={(on) => {
                  page.setNotifications(on);
                  vm.notifyListener();
                }}
              />
            }
          />
          <DrawerRow
            icon={<Globe size={18} />}
            title="设置网关"
            testId="drawer-gateway"
            onClick={() => {
              close();
              vm.setFlag("showGatewaySettings", true);
            }}
          />
          <DrawerRow
            icon={<Info size={18} />}
            testId="drawer-version"
            title={
              <span className="inline-flex items-center gap-1.5">
                检查版本 v{page.appVersion}
                {vm.hasNewVersion && (
                  <span className="h-2 w-2 rounded-full bg-[var(--vn-danger)]" />
                )}
              </span>
            }
            onClick={checkVersion}
          />
          <DrawerRow
            icon={<Trash2 size={18} />}
            title="清除缓存"
            testId="drawer-clear-cache"
            onClick={clear}
            right={
              <span
                className="text-[13px] text-[var(--vn-text-secondary)]"
                data-testid="drawer-cache-size"
              >
                {formatCacheSize(cache.bytes)}
              </span>
            }
          />
          <div className="mx-5 my-2 h-px bg-[var(--vn-border)]" role="separator" />
          <DrawerRow
            icon={<LogOut size={18} />}
            title="退出登录"
            danger
            testId="logout"
            onClick={() => {
              close();
              void page.logout();
            }}
          />
        </div>
      </aside>
    </>
  );
}
