/*
 * Toggles a window when the tray icon is clicked. The click is logged first, then filtered down to
 * a left-button release; the login window is preferred over the main one. What happens next
 * depends on the window's visibility and focus, both asked afresh on each click.
 */
#include <memory>
#include <string>

#include "log/log.hpp"
#include "tray/tray.hpp"

namespace varnik::tray {
namespace {

std::string_view button_name(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Left:
      return "Left";
    case platform::MouseButton::Right:
      return "Right";
    case platform::MouseButton::Middle:
      return "Middle";
  }
  return "Left";
}

std::string_view state_name(platform::MouseButtonState state) {
  return state == platform::MouseButtonState::Up ? "Up" : "Down";
}

std::string_view bool_text(bool value) {
  return value ? "true" : "false";
}

// A failed query counts as false, which leads to showing the window rather than hiding it.
bool answer_or_false(const Result<bool>& answer) {
  return answer && *answer;
}

}  // namespace

void on_tray_icon_event(platform::App& app, const platform::TrayClick& click) {
  log::info(log::kTray, "托盘图标点击事件: " + std::string(button_name(click.button)) +
                            ", state: " + std::string(state_name(click.state)));
  // A press and its release arrive as separate events; acting on both would toggle twice.
  if (click.button != platform::MouseButton::Left ||
      click.state != platform::MouseButtonState::Up) {
    return;
  }

  std::shared_ptr<platform::Window> window = app.get_window("login");
  // Noted before the fallback below, which reuses the same pointer.
  const bool is_login = window != nullptr;
  if (!window) window = app.get_window("main");
  if (!window) {
    log::info(log::kTray, "没有找到任何窗口");
    return;
  }

  const bool visible = answer_or_false(window->is_visible());
  const bool focused = answer_or_false(window->is_focused());
  log::info(log::kTray, std::string(is_login ? "登录窗口存在" : "主窗口存在") +
                            "，is_visible: " + std::string(bool_text(visible)) +
                            ", is_focused: " + std::string(bool_text(focused)));
  // A window that is visible but lacks focus is brought forward, not hidden.
  if (visible && focused) {
    log::info(log::kTray, is_login ? "隐藏登录窗口" : "隐藏主窗口");
    (void)window->hide();
    return;
  }
  log::info(log::kTray, is_login ? "显示登录窗口" : "显示主窗口");
  (void)window->show();
  (void)window->set_focus();
  (void)window->unminimize();
}

}  // namespace varnik::tray
