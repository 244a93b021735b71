/*
 * Prepares the application once its windows exist and decides what closing a window or launching
 * the program again does. setup_app creates the base folder, registers the shared state, starts
 * the gateway, builds the tray and then attaches the close rules. Only a missing data or base
 * folder stops the start. The state is registered under the key by which the page's commands look
 * it up, with its folders set to the base folder until a user's are known.
 */
#include "main/setup.hpp"

#include <filesystem>
#include <system_error>

#include "db/app_state.hpp"
#include "gateway/mod.hpp"
#include "log/log.hpp"
#include "net/curl_library.hpp"
#include "platform/command_table.hpp"
#include "tray/tray.hpp"

namespace varnik::shell {

// Quotes are escaped as well as backslashes: the five characters a\b"c come out as the nine
// characters "a\\b\"c".
std::string quoted_path(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The handler keeps a reference to app, which must therefore outlive the window's events.
void attach_login_close_rule(platform::App& app, platform::Window& login) {
  login.on_event([&app](platform::WindowEvent& event) {
    if (event.kind() != platform::WindowEventKind::CloseRequested) return;
    log::info(log::kShell, "登录窗口关闭请求，退出应用");
    app.exit(0);
  });
}

// The handler belongs to the window, so a shared pointer in it would keep the window alive through
// itself; hence the weak one.
void attach_main_close_rule(const std::shared_ptr<platform::Window>& main) {
  std::weak_ptr<platform::Window> weak = main;
  main->on_event([weak](platform::WindowEvent& event) {
    if (event.kind() != platform::WindowEventKind::CloseRequested) return;
    log::info(log::kShell, "主窗口关闭请求，隐藏到托盘");
    // Without this the close would go ahead and there would be no window left for the tray to
    // show.
    event.prevent_close();
    if (const auto window = weak.lock()) (void)window->hide();
  });
}

Status setup_app(platform::App& app) {
  log::info(log::kShell, "插件加载完成，初始化基础目录...");

  Result<std::filesystem::path> data_dir = app.app_data_dir();
  if (!data_dir) return fail(kNoAppDataDir);
  const std::filesystem::path base_dir = *data_dir / "chat";
  std::error_code error;
  std::filesystem::create_directories(base_dir, error);
  if (error || !std::filesystem::is_directory(base_dir)) return fail(kNoChatBaseDir);
  log::info(log::kShell,
            "基础数据目录: " + quoted_path(base_dir.string()) + "（等待登录后初始化用户目录）");

  auto state = std::make_shared<db::AppState>();
  state->base_dir = base_dir;
  state->images_dir = base_dir;
  state->avatars_dir = base_dir;
  app.states().manage(platform::kStateKey, state);

  app.states().manage(platform::kGatewayKey, gateway::start_gateway(app));

  log::info(log::kShell, "初始化系统托盘...");
  // A failed tray is logged and the start goes on.
  if (Status tray = tray::setup_tray(app); !tray) {
    log::error(log::kShell, "系统托盘初始化失败: " + tray.error());
  }

  if (const auto login = app.get_window("login")) {
    log::info(log::kShell, "设置登录窗口关闭事件处理...");
    (void)login->eval("window.location.hash = '#/login'");
    log::info(log::kShell, "登录窗口已准备就绪，等待 React 应用加载完成");
    attach_login_close_rule(app, *login);
  }
  if (const auto main = app.get_window("main")) {
    log::info(log::kShell, "设置主窗口关闭事件处理...");
    attach_main_close_rule(main);
  }

  // The first window's page is loading: libcurl opens meanwhile, before its first request (and
  // after the tray, whose icons the loader would otherwise hold up).
  net::open_curl_library_in_background(app.runtime().blocking_pool());
  log::info(log::kShell, "应用设置完成");
  return ok();
}

void on_second_instance(platform::App& app, const std::vector<std::string>& /*args*/,
                        const std::string& /*cwd*/) {
  log::info(log::kShell, "检测到已有实例运行，显示现有窗口");
  // The login window takes precedence; main is used only if there is no login window.
  std::shared_ptr<platform::Window> window = app.get_window("login");
  if (!window) window = app.get_window("main");
  if (!window) return;
  (void)window->show();
  (void)window->set_focus();
  (void)window->unminimize();
}

}  // namespace varnik::shell
