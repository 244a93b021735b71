#pragma once

// The messages a WebSocket client sends (one JSON object per text frame, tagged by "type")
// and the frames the session writes back, down to their bytes on the wire. No I/O here.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "gateway/records.hpp"
#include "runtime/result.hpp"

namespace varnik::gateway {

struct WsClientMessage {
  enum class Type { Auth, SendMessage, SendGroupMessage };
  Type type = Type::Auth;
  std::optional<std::string> request_id;
  std::string token;           // auth
  SendMessageRequest payload;  // sends
};

// The whole message or the reason it cannot be read.
Result<WsClientMessage> read_ws_message(std::string_view text);

// {"data":…,"error":…,"requestId":…,"success":…,"type":"response"}, compact.
std::string ws_response_frame(const std::optional<std::string>& request_id, bool success,
                              const nlohmann::json& data, const std::optional<std::string>& error);
// {"data":…,"event":…,"type":"event"}, compact.
std::string ws_event_frame(const FrontendGatewayEvent& event);

// `text` as one unmasked, unfragmented WebSocket text frame, as a server writes it (RFC 6455).
std::string ws_server_frame(std::string_view text);

}  // namespace varnik::gateway
