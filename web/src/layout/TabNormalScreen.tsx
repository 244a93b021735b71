// The 60 px tab column: a window-drag strip, the user's avatar (opens the settings drawer) and
// one entry per menu with its badge.

import { ConnectStatus } from "../core/im_link";
import type { Menus } from "../core/menus_manager";
import { VnAvatar } from "../services/avatar/VnAvatar";
import { Channel, ChannelTypePerson } from "../im/model/channel";
import { SettingsDrawer } from "./settings/SettingsDrawer";
import { useCacheSize } from "./settings/use_cache_size";
import { startWindowDrag } from "./drag_region.page";
import type { MainVM } from "./main_vm";
import { useTabColumnPage } from "./tab_column.page";
import { useConnectStatus } from "./use_connect_status.page";
import { Tooltip } from "../ui/Tooltip";

function MenuEntry({
  menu,
  selected,
  onPress,
}: {
  menu: Menus;
  selected: boolean;
  onPress(): void;
}) {
  const badge = menu.badge ?? 0;
  return (
    <Tooltip text={menu.title} side="right">
      <button
        type="button"
        aria-label={menu.title}
        aria-current={selected ? "page" : undefined}
        data-testid={`menu-${menu.id}`}
        onClick={onPress}
        className={`relative flex h-11 w-11 items-center justify-center rounded-lg outline-none transition focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)] ${
          selected
            ? "text-[var(--vn-theme)]"
            : "text-[var(--vn-text-secondary)] hover:bg-[var(--vn-hover)] hover:text-[var(--vn-text)]"
        }`}
      >
        {(selected ? menu.selectedIcon : menu.icon) ?? menu.title.slice(0, 1)}
        {badge > 0 && (
          <span
            data-testid={`menu-${menu.id}-badge`}
            className="absolute top-0.5 right-0 min-w-[16px] rounded-full bg-[var(--vn-danger)] px-1 text-center text-[10px] leading-4 text-white"
          >
            {badge}
          </span>
        )}
      </button>
    </Tooltip>
  );
}

export function TabNormalScreen({ vm }: { vm: MainVM }) {
  const { uid, popLeftToRoot } = useTabColumnPage();
  const cache = useCacheSize();
  const status = useConnectStatus();

  const press = (menu: Menus) => {
    if (menu.onPress) {
      menu.onPress();
      return;
    }
    vm.selectMenu(menu);
    popLeftToRoot();
  };

  return (
    <aside className="relative flex w-[60px] flex-none flex-col items-center bg-[var(--vn-tab-bg)]">
      <div className="h-8 w-full flex-none" onMouseDown={startWindowDrag} />
      <Tooltip text="菜单" side="right" popupOpen={vm.settingSelected} className="mb-4">
        <button
          type="button"
          aria-label="菜单"
          data-testid="menu-avatar"
          className="relative rounded-full outline-none focus-visible:ring-2 focus-visible:ring-[var(--vn-theme)]"
          onClick={() => {
            vm.setFlag("settingSelected", true);
            cache.reload();
          }}
        >
          <VnAvatar
            channel={new Channel(uid, ChannelTypePerson)}
            style={{ width: 36, height: 36 }}
          />
          <span
            data-testid="im-status"
            data-status={status}
            title={status === ConnectStatus.Connected ? "已连接" : "未连接"}
            className={`absolute right-0 bottom-0 h-2.5 w-2.5 rounded-full border-2 border-[var(--vn-tab-bg)] ${
              status === ConnectStatus.Connected
                ? "bg-[var(--vn-success)]"
                : "bg-[var(--vn-badge-muted)]"
            }`}
          />
        </button>
      </Tooltip>
      <nav className="flex flex-col items-center gap-2" aria-label="菜单">
        {vm.menusList.map((menu) => (
          <MenuEntry
            key={menu.id}
            menu={menu}
            selected={vm.currentMenus?.id === menu.id}
            onPress={() => press(menu)}
          />
        ))}
      </nav>
      <div className="flex-1 self-stretch" onMouseDown={startWindowDrag} />
      <SettingsDrawer vm={vm} cache={cache} />
    </aside>
  );
}
