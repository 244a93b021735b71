#pragma once

// One notification card as the page hands it to `push_notification` and as the `notify`
// window's page receives it with the "notification" event. The texts are passed through
// untouched.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::shell {

struct NotificationPayload {
  std::string id;
  std::string channel_id;
  std::int32_t channel_type = 0;
  std::string title;
  std::string body;
  std::optional<std::string> avatar_url;
  std::string avatar_text;
  std::string avatar_color;
  std::string from_uid;
  std::string message_id;

  bool operator==(const NotificationPayload&) const = default;

  // From an object with these camelCase keys (others ignored; `avatarUrl` may be absent or
  // null) or from an array of the ten values in this order.
  static Result<NotificationPayload> read_arg(const nlohmann::json& value);
  // All ten keys in this order; `avatarUrl` null when there is none.
  nlohmann::ordered_json to_json() const;
};

}  // namespace varnik::shell
