/*
 * Builds the tray icon from the application's default window icon and routes its menu choices and
 * clicks to the handlers of this namespace.
 */
#include <memory>
#include <string>

#include "log/log.hpp"
#include "tray/tray.hpp"
#include "tray/tray_icons.hpp"

namespace varnik::tray {

Status setup_tray(platform::App& app) {
  log::info(log::kTray, "开始初始化系统托盘...");

  // Checked first, so a missing icon fails before anything is built.
  std::optional<platform::RgbaImage> icon = normal_icon(app);
  if (!icon) return fail("no default window icon to show in the tray");

  platform::TrayIconConfig config;
  config.id = std::string(kTrayId);
  config.icon = std::move(*icon);
  config.tooltip = "Varnik";
  config.menu = {{"show", "显示窗口"}, {"quit", "退出"}};
  config.menu_on_left_click = true;
  // Both handlers hold the app by reference, so it must outlive the icon.
  config.on_menu = [&app](std::string_view item_id) { on_tray_menu_event(app, item_id); };
  config.on_click = [&app](const platform::TrayClick& click) { on_tray_icon_event(app, click); };
  Result<std::shared_ptr<platform::TrayIcon>> built = app.tray().build(std::move(config));
  if (!built) return built.take_error();

  log::info(log::kTray, "系统托盘初始化成功");
  return ok();
}

}  // namespace varnik::tray
