/*
 * Builds a tray icon with a two-item menu and a plain image of 16 * 16 * 4 = 1024 bytes, passing a
 * build error on.
 */
#include "tray/tray.hpp"

namespace varnik::tray {

Status setup_tray(platform::App& app) {
  platform::TrayIconConfig config;
  config.id = "main-tray";
  config.tooltip = "Varnik";
  config.icon = platform::RgbaImage{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xff)};
  config.menu = {{"show", "显示窗口"}, {"quit", "退出"}};
  Result<std::shared_ptr<platform::TrayIcon>> icon = app.tray().build(std::move(config));
  if (!icon) return std::move(icon).take_error();
  return ok();
}

}  // namespace varnik::tray
