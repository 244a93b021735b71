// Flashing: while unread messages wait, the tray icon alternates every period between the
// transparent icon and the normal one. Icon changes are made on the main thread; the flashing
// thread only paces them.

#include <memory>
#include <stop_token>
#include <string>

#include "log/log.hpp"
#include "tray/tray.hpp"
#include "tray/tray_icons.hpp"
#include "tray/tray_state.hpp"

namespace varnik::tray {
namespace {

// One phase change of an episode (main thread). An episode that has ended meanwhile changes
// nothing, so a switch-off can never be followed by a transparent icon.
void flash_once(platform::App& app, TrayState& state, std::uint64_t generation) {
  if (!state.flashing.load() || !state.is_current(generation)) return;
  const bool was_shown = state.icon_shown.load();
  state.icon_shown.store(!was_shown);
  const std::shared_ptr<platform::TrayIcon> tray = app.tray().get(kTrayId);
  if (!tray) return;
  if (was_shown) {
    (void)tray->set_icon(transparent_icon());
  } else if (std::optional<platform::RgbaImage> icon = normal_icon(app)) {
    (void)tray->set_icon(*icon);
  }
}

// The body of one episode's thread: change the icon, pause one period, until the episode ends
// or the app shuts down. It holds the state by plain reference: the state joins its threads
// before it goes.
void run_tray_flash_loop(platform::App& app, TrayState& state, std::uint64_t generation,
                         const std::stop_token& stop) {
  std::uint64_t periods = 0;
  while (!stop.stop_requested() && state.flashing.load() && state.is_current(generation)) {
    const bool changed = state.run_on_main(
        app, [&app, &state, generation] { flash_once(app, state, generation); }, stop);
    if (!changed || !state.wait_period(generation, periods, stop)) break;
  }
}

void restore_normal_icon(platform::App& app, TrayState& state) {
  state.icon_shown.store(true);
  const std::shared_ptr<platform::TrayIcon> tray = app.tray().get(kTrayId);
  if (!tray) return;
  if (std::optional<platform::RgbaImage> icon = normal_icon(app)) (void)tray->set_icon(*icon);
}

void start_flashing(platform::App& app, const std::shared_ptr<TrayState>& state) {
  const std::uint64_t generation = state->begin_episode();
  state->thread_started();
  TrayState& shared = *state;
  Status started = state->start_thread([&app, &shared, generation](std::stop_token stop) {
    run_tray_flash_loop(app, shared, generation, stop);
    shared.thread_ended();
  });
  if (started) return;
  // No thread flashes: the switch goes back to off so that the next switch-on tries again.
  state->thread_ended();
  state->flashing.store(false);
  state->end_episode();
  log::error(log::kTray, "托盘闪烁线程启动失败: " + started.error());
}

}  // namespace

void set_tray_state(platform::App& app, std::uint32_t unread, bool flash) {
  log::info(log::kTray, "更新托盘状态: unread=" + std::to_string(unread) +
                            ", is_flash=" + std::string(flash ? "true" : "false"));
  const std::shared_ptr<TrayState> state = tray_state(app);
  const bool was_flashing = state->flashing.exchange(flash);
  if (!was_flashing && flash) {
    start_flashing(app, state);
  } else if (was_flashing && !flash) {
    state->end_episode();
    restore_normal_icon(app, *state);
  }
}

}  // namespace varnik::tray
