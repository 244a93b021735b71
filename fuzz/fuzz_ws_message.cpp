// The reader of WebSocket client messages and the frames written back: nothing may crash or
// throw, and every frame is one compact JSON object that parses again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "gateway/json_text.hpp"
#include "gateway/ws_message.hpp"

using namespace varnik;
using gateway::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto message = gateway::read_ws_message(input);
  std::string frame;
  if (message) {
    json echoed =
        message->type == gateway::WsClientMessage::Type::Auth
            ? json{{"token", message->token}}
            : json{{"targetId", message->payload.target_id}, {"content", message->payload.content}};
    frame = gateway::ws_response_frame(message->request_id, true, echoed, std::nullopt);
  } else {
    frame = gateway::ws_response_frame(std::nullopt, false, nullptr, message.error());
  }
  fuzz::require(fuzz::is_utf8(frame), "a frame is not UTF-8");
  auto again = gateway::parse_json_document(frame);
  fuzz::require(again && again->value.is_object() && again->value.size() == 5,
                "a frame does not parse");
  fuzz::require(frame.find('\n') == std::string::npos, "a frame is not compact");
  return 0;
}
