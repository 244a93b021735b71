// The window, notification-window, tray and screen-clip commands. The seven that only touch
// windows and the tray run on the main thread inside the dispatch; the others run as tasks and
// hop to the main thread for their window work.

#include <cstdint>
#include <string>

#include "db/app_state.hpp"
#include "db/user_data.hpp"
#include "main/command_list.hpp"
#include "main/window/notification_payload.hpp"
#include "main/window/notify_commands.hpp"
#include "main/window/screen_clip.hpp"
#include "main/window/switch_commands.hpp"
#include "platform/on_main.hpp"
#include "runtime/runtime.hpp"
#include "tray/tray.hpp"

namespace varnik::commands {

using platform::App;
using platform::AppHandle;
using platform::CommandResult;
using platform::CommandTask;

void add_window_commands(platform::CommandTable& table) {
  // The sign-out's switch: the user's store closes first (on the store thread, behind the
  // store work already asked for), so whoever signs in next never gets it.
  table.add_task<AppHandle>("switch_to_login_window", {}, [](App& app) -> CommandTask {
    if (const auto state = app.states().get<db::AppState>(platform::kStateKey)) {
      co_await runtime::blocking(app.runtime().store_pool(), [&] { db::close_user_data(*state); });
    }
    co_return co_await platform::on_main(app,
                                         [&app] { return shell::switch_to_login_window(app); });
  });
  table.add_task<AppHandle>("switch_to_main_window", {}, [](App& app) -> CommandTask {
    co_return co_await platform::on_main(app, [&app] { return shell::switch_to_main_window(app); });
  });
  table.add_main<AppHandle>("show_window", {}, [](App& app) { return shell::show_window(app); });
  table.add_main<AppHandle>("main_window_is_foreground", {},
                            [](App& app) { return shell::main_window_is_foreground(app); });
  table.add_task<AppHandle, std::string, std::string>(
      "open_live_window", {"query", "title"},
      [](App& app, std::string query, std::string title) -> CommandTask {
        co_return co_await platform::on_main(
            app, [&] { return shell::open_live_window(app, query, title); });
      });

  table.add_main<AppHandle, shell::NotificationPayload>(
      "push_notification", {"payload"}, [](App& app, const shell::NotificationPayload& payload) {
        return shell::push_notification(app, payload);
      });
  table.add_main<AppHandle, double>("resize_notify", {"height"}, [](App& app, double height) {
    return shell::resize_notify(app, height);
  });
  table.add_main<AppHandle>("hide_notify_window", {},
                            [](App& app) { return shell::hide_notify_window(app); });
  table.add_main<AppHandle, std::string, std::int32_t>(
      "activate_main_and_open", {"channelId", "channelType"},
      [](App& app, const std::string& channel_id, std::int32_t channel_type) {
        return shell::activate_main_and_open(app, channel_id, channel_type);
      });

  table.add_main<AppHandle, std::uint32_t, bool>("update_tray", {"unread", "isFlash"},
                                                 [](App& app, std::uint32_t unread, bool flash) {
                                                   tray::set_tray_state(app, unread, flash);
                                                   return CommandResult(nlohmann::json(nullptr));
                                                 });

  // The page gives no state; the handle only reaches the process launcher.
  table.add_task<AppHandle>("take_screenshot", {}, [](App& app) -> CommandTask {
    co_return shell::take_screenshot(app.processes());
  });
}

}  // namespace varnik::commands
