#pragma once

// The notification-area icon "main-tray": its menu shows a window or quits, a left click
// shows or hides the login window (else the main window), and `set_tray_state` makes it flash
// while unread messages wait.

#include <cstdint>
#include <string_view>

#include "platform/app.hpp"
#include "runtime/result.hpp"

namespace varnik::tray {

inline constexpr std::string_view kTrayId = "main-tray";

// Builds the tray icon with its menu and handlers. Main thread.
Status setup_tray(platform::App& app);

// Switches flashing on or off; `unread` is only written to the log line. Main thread.
void set_tray_state(platform::App& app, std::uint32_t unread, bool flash);

// The framework's handlers for a chosen menu item and a click on the icon. Main thread.
void on_tray_menu_event(platform::App& app, std::string_view item_id);
void on_tray_icon_event(platform::App& app, const platform::TrayClick& click);

}  // namespace varnik::tray
