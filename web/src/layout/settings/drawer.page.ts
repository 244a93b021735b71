// What the settings drawer reads and changes of the page: the signed-in user, the theme, the
// desktop notifications, the program's version, the wallet, the stores it clears and signing out.

import { RUZoz } from "../../core/ruzoz";
import { ThemeMode } from "../../core/vn_config";
import { AvatarCache } from "../../services/avatar/avatar_cache";
import { CacheService } from "../../services/cache/cache_service";
import { refreshOwnRecord } from "./profile";
import type { DrawerPage } from "./SettingsDrawerView";

/** Read at every render of the drawer. */
export function useDrawerPage(): DrawerPage {
  const info = RUZoz.loginInfo;
  return {
    uid: info.uid ?? "",
    name: info.name ?? "",
    dark: RUZoz.config.themeMode === ThemeMode.dark,
    notificationsOn: !RUZoz.shared.notificationIsClose,
    appVersion: RUZoz.config.appVersion,
    setDark: (on) => {
      RUZoz.config.themeMode = on ? ThemeMode.dark : ThemeMode.light;
    },
    setNotifications: (on) => {
      RUZoz.shared.notificationIsClose = !on;
    },
    refreshOwnRecord: () => refreshOwnRecord((path) => RUZoz.apiClient.get(path), info),
    openWallet: () => RUZoz.mittBus.emit("wallet-open"),
    logout: () => RUZoz.shared.logout(),
    clearCache: () => CacheService.shared.clearCache(),
    clearAvatarMemory: () => AvatarCache.shared.clearAvatarMemoryCache(),
  };
}
