/*
 * These commands look up a window by label on each call and answer JSON null on success. Showing,
 * sizing and focusing are best effort, with their results dropped, while a failed emit is returned
 * as the error. A missing `notify` window is an error for pushing and resizing but not for hiding.
 */
#include "main/window/notify_commands.hpp"

#include <memory>
#include <optional>

#include "main/window/notify_geometry.hpp"

namespace varnik::shell {
namespace {

// The monitor the window is on, else the primary monitor; none when neither answers.
std::optional<platform::Monitor> notify_monitor(const platform::Window& window) {
  // Two layers are checked: the query may fail, or succeed with no monitor. Both fall through to
  // the primary monitor.
  if (Result<std::optional<platform::Monitor>> current = window.current_monitor();
      current && current->has_value()) {
    return **current;
  }
  if (Result<std::optional<platform::Monitor>> primary = window.primary_monitor();
      primary && primary->has_value()) {
    return **primary;
  }
  return std::nullopt;
}

}  // namespace

Result<nlohmann::json> push_notification(platform::App& app, const NotificationPayload& payload) {
  const std::shared_ptr<platform::Window> notify = app.get_window("notify");
  if (!notify) return fail(kNotifyWindowMissing);
  // Shown without the focus: the user's typing elsewhere goes on.
  (void)notify->show();
  // If this fails, the window has already been shown and stays so.
  if (Status emitted = app.emit_to("notify", "notification", payload.to_json()); !emitted) {
    return emitted.take_error();
  }
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> resize_notify(platform::App& app, double height) {
  const std::shared_ptr<platform::Window> notify = app.get_window("notify");
  if (!notify) return fail(kNotifyWindowMissing);
  const Result<double> answered = notify->scale_factor();
  // A failed query and an unusable answer both end as scale 1.
  const double scale = usable_scale(answered ? *answered : 1.0);
  (void)notify->set_size(notify_size(height, scale));
  // Moving after each resize keeps the bottom edge in place: on a 1080-pixel-high monitor at scale
  // 1, growing from 100 to 200 moves the top from 920 to 820. With no monitor the new size stands
  // and the position is left alone.
  if (const std::optional<platform::Monitor> monitor = notify_monitor(*notify)) {
    (void)notify->set_position(notify_position(*monitor, height, scale));
  }
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> hide_notify_window(platform::App& app) {
  if (const std::shared_ptr<platform::Window> notify = app.get_window("notify")) {
    (void)notify->hide();
  }
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> activate_main_and_open(platform::App& app, const std::string& channel_id,
                                              std::int32_t channel_type) {
  // A missing main window only skips these steps; the event is still emitted below and its result
  // decides the answer.
  if (const std::shared_ptr<platform::Window> main = app.get_window("main")) {
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
  }
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["channelId"] = channel_id;
  payload["channelType"] = channel_type;
  if (Status emitted = app.emit_to("main", "open-conversation", payload); !emitted) {
    return emitted.take_error();
  }
  return nlohmann::json(nullptr);
}

}  // namespace varnik::shell
