#pragma once

// The commands of the `notify` window and of a click on one of its cards. All run on the main
// thread.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "main/window/notification_payload.hpp"
#include "platform/app.hpp"
#include "runtime/result.hpp"

namespace varnik::shell {

inline constexpr const char* kNotifyWindowMissing = "notify window missing";

Result<nlohmann::json> push_notification(platform::App& app, const NotificationPayload& payload);
Result<nlohmann::json> resize_notify(platform::App& app, double height);
Result<nlohmann::json> hide_notify_window(platform::App& app);
Result<nlohmann::json> activate_main_and_open(platform::App& app, const std::string& channel_id,
                                              std::int32_t channel_type);

}  // namespace varnik::shell
