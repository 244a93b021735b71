#pragma once

// The notification plug-in: the permission is always granted ("is_permission_granted" → true,
// "request_permission" → "granted"); "notify" {title, body?} shows a desktop notification
// through the application's notifier.

#include "platform/plugin.hpp"

namespace varnik::platform {

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  void call(App& app, std::string_view operation, const nlohmann::json& args,
            std::string_view window_label, Reply reply) override;
};

}  // namespace varnik::platform
