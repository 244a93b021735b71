#pragma once

// A window by label with its web view. Every operation runs on the main thread; a task hops
// there with `on_main` first. Operations report failure as values; callers decide whether a
// failure matters.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.hpp"
#include "runtime/result.hpp"

namespace varnik::platform {

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Resized, Moved };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // Only meaningful for CloseRequested: the window stays open.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Status minimize() = 0;
  virtual Status unminimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status set_fullscreen(bool fullscreen) = 0;
  virtual Status center() = 0;
  virtual Status set_title(std::string_view title) = 0;
  virtual Status set_size(PhysicalSize size) = 0;
  virtual Status set_position(PhysicalPosition position) = 0;
  virtual Status start_dragging() = 0;
  virtual Status toggle_devtools() = 0;
  // Asks to close: raises CloseRequested, and closes unless a handler prevents it. While the
  // page holds closes (hold_close), the request goes to the page first and waits for
  // finish_close (see close_hold.hpp); the user's close takes the same road.
  virtual Status close() = 0;
  virtual void hold_close(bool hold) = 0;
  // The page is done with a close request it was handed: the request goes on (CloseRequested
  // to the handlers, then the close unless prevented). Nothing happens when none waits.
  virtual Status finish_close() = 0;
  // Closes at once; never raises CloseRequested.
  virtual Status destroy() = 0;
  // Runs a script in the window's page (fire and forget).
  virtual Status eval(std::string_view script) = 0;
  // Hands the page's bridge one answer or event (`answer_item`, `event_item` of page_bridge.hpp),
  // in order with the other deliveries and scripts of the window (fire and forget).
  virtual Status deliver(std::string_view item) = 0;
  // Loads the window's page again; a page that has not started loading yet loads once.
  virtual Status reload() = 0;
  // Which of the window's page loads is the page now: it moves on each time the page is
  // replaced (a reload, a navigation to another document) or lost with its web process, so an
  // answer meant for the page that made a call is not handed to the page after it.
  virtual std::uint64_t page_load() const = 0;

  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;

  // Adds a handler of this window's events; handlers run on the main thread in the order
  // they were added.
  virtual void on_event(WindowEventHandler handler) = 0;
};

}  // namespace varnik::platform
