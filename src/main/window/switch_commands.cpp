/*
 * These commands find windows by label, then hide, show, build or destroy them. Going to login
 * hides main and builds a fresh login window at once; going to main reloads and shows it, and
 * leaves the login window to the delayed destruction. A login window built here also gets its
 * close rule attached, since the rule belongs to that one window.
 */
#include "main/window/switch_commands.hpp"

#include <memory>

#include "log/log.hpp"
#include "main/setup.hpp"
#include "main/window/delayed_login_destroy.hpp"
#include "main/window/login_window.hpp"

namespace varnik::shell {
namespace {

constexpr const char* kLoginRouteScript = "window.location.hash = '#/login'";

void show_focus_unminimize(platform::Window& window) {
  (void)window.show();
  (void)window.set_focus();
  (void)window.unminimize();
}

// A failed query counts as no, so callers need not tell an error from a false answer.
bool yes(const Result<bool>& answer) {
  return answer && *answer;
}

}  // namespace

Result<nlohmann::json> switch_to_login_window(platform::App& app) {
  log::info(log::kShell, "切换到登录窗口...");
  if (const auto main = app.get_window("main")) {
    log::info(log::kShell, "隐藏主窗口");
    (void)main->hide();
  }
  // The old window goes first because the new one is built under the same label.
  if (const auto old_login = app.get_window("login")) {
    log::info(log::kShell, "销毁旧的登录窗口");
    (void)old_login->destroy();
  }
  log::info(log::kShell, "创建新的登录窗口");
  Result<std::shared_ptr<platform::Window>> built =
      app.build_window(runtime_login_window("index.html#/login"));
  // The build error is only logged; the caller still receives null, and main stays hidden.
  if (!built) {
    log::error(log::kShell, "创建登录窗口失败: " + built.error());
    return nlohmann::json(nullptr);
  }
  platform::Window& login = **built;
  log::info(log::kShell, "登录窗口创建成功，label: " + login.label());
  (void)login.show();
  (void)login.set_focus();
  log::info(log::kShell, "登录窗口已显示并获得焦点");
  attach_login_close_rule(app, login);
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> switch_to_main_window(platform::App& app) {
  log::info(log::kShell, "切换到主窗口...");
  if (const auto main = app.get_window("main")) {
    log::info(log::kShell, "重新加载主窗口页面");
    (void)main->reload();
    log::info(log::kShell, "显示主窗口");
    (void)main->show();
    (void)main->set_focus();
    (void)main->center();
  }
  // The login window of this moment goes after the delay; one built later stays.
  destroy_login_window_later(app, app.get_window("login"));
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> show_window(platform::App& app) {
  log::info(log::kShell, "显示窗口...");
  if (const auto main = app.get_window("main")) {
    // Main is chosen only if it reports itself visible or focused. A hidden main, as
    // switch_to_login_window leaves it, falls through to the login window.
    if (yes(main->is_visible()) || yes(main->is_focused())) {
      log::info(log::kShell, "主窗口存在，显示主窗口");
      show_focus_unminimize(*main);
      return nlohmann::json(nullptr);
    }
  }
  if (const auto login = app.get_window("login")) {
    log::info(log::kShell, "登录窗口存在，显示登录窗口");
    show_focus_unminimize(*login);
    return nlohmann::json(nullptr);
  }
  log::info(log::kShell, "没有可见窗口，创建登录窗口");
  // Built on the bare page, unlike in switch_to_login_window; the script below then sets the login
  // route.
  Result<std::shared_ptr<platform::Window>> built =
      app.build_window(runtime_login_window("index.html"));
  if (!built) {
    log::error(log::kShell, "创建登录窗口失败");
    return nlohmann::json(nullptr);
  }
  platform::Window& login = **built;
  log::info(log::kShell, "登录窗口创建成功");
  log::info(log::kShell, "设置登录窗口 hash 为 #/login");
  (void)login.eval(kLoginRouteScript);
  (void)login.show();
  (void)login.set_focus();
  attach_login_close_rule(app, login);
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> main_window_is_foreground(platform::App& app) {
  const auto main = app.get_window("main");
  // No main window means not in the foreground.
  if (!main) return nlohmann::json(false);
  const bool minimized = yes(main->is_minimized());
  const bool visible = yes(main->is_visible());
  // Focus plays no part: a visible window behind others gives true. A failed minimized query
  // counts as not minimized, while a failed visibility query gives false.
  return nlohmann::json(visible && !minimized);
}

Result<nlohmann::json> open_live_window(platform::App& app, const std::string& query,
                                        const std::string& title) {
  // The query reaches the page's route exactly as given.
  const std::string route = "#/live?" + query;
  const auto live = app.get_window("live");
  // The first call puts the route in the new window's URL. Later calls reuse the window and change
  // only its hash, so the page is not loaded again. Invalid UTF-8 in the query is replaced when
  // the script literal is made, where dump would otherwise throw.
  if (!live) {
    Result<std::shared_ptr<platform::Window>> built =
        app.build_window(live_window("index.html" + route, title));
    // Unlike the login windows, a failed build here is returned to the caller.
    if (!built) return fail(kLiveWindowFailed + built.error());
    (void)(*built)->show();
    (void)(*built)->set_focus();
    return nlohmann::json(nullptr);
  }
  // The route goes into the script as a JSON string literal, so no query can break out of it.
  const std::string literal =
      nlohmann::json(route).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  (void)live->eval("window.location.hash = " + literal);
  (void)live->set_title(title);
  (void)live->show();
  (void)live->unminimize();
  (void)live->set_focus();
  return nlohmann::json(nullptr);
}

}  // namespace varnik::shell
