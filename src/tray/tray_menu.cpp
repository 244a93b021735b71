#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "log/log.hpp"
#include "tray/tray.hpp"

namespace varnik::tray {
namespace {

// How the framework writes a menu item's id in debug form: MenuId("show").
std::string menu_id_debug(std::string_view id) {
  return "MenuId(" +
         nlohmann::json(std::string(id))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ")";
}

void bring_forward(platform::Window& window) {
  (void)window.show();
  (void)window.set_focus();
  (void)window.unminimize();
}

// A login window of the tray's own size, routed to the sign-in page; closing it ends the
// program like closing any login window.
void create_login_window(platform::App& app) {
  log::info(log::kTray, "创建登录窗口");
  platform::WindowConfig config;
  config.label = "login";
  config.url = "index.html";
  config.title = "Varnik - 登录";
  config.size = {400, 600};
  config.resizable = false;
  config.decorations = false;
  config.centered = true;
  // Drawn without compositing, as the other login windows are: a page of a few still elements
  // needs no GL compositor, and the window shows sooner.
  config.composited = false;
  Result<std::shared_ptr<platform::Window>> built = app.build_window(config);
  if (!built) return;
  platform::Window& login = **built;
  log::info(log::kTray, "设置登录窗口 hash 为 #/login");
  (void)login.eval("window.location.hash = '#/login'");
  (void)login.show();
  (void)login.set_focus();
  login.on_event([&app](platform::WindowEvent& event) {
    if (event.kind() != platform::WindowEventKind::CloseRequested) return;
    log::info(log::kShell, "登录窗口关闭请求，退出应用");
    app.exit(0);
  });
}

void show_a_window(platform::App& app) {
  log::info(log::kTray, "显示窗口");
  if (const auto login = app.get_window("login")) {
    bring_forward(*login);
    return;
  }
  if (const auto main = app.get_window("main")) {
    const Result<bool> visible = main->is_visible();
    if (visible && *visible) {
      bring_forward(*main);
      return;
    }
  }
  create_login_window(app);
}

}  // namespace

void on_tray_menu_event(platform::App& app, std::string_view item_id) {
  log::info(log::kTray, "菜单事件: " + menu_id_debug(item_id));
  if (item_id == "show") {
    show_a_window(app);
  } else if (item_id == "quit") {
    log::info(log::kTray, "退出应用");
    app.exit(0);
  }
}

}  // namespace varnik::tray
