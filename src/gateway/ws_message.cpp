/*
 * Turns a client's JSON text into a typed message, and builds the JSON of replies and events and
 * the bytes of a server frame. Reading parses the document, picks a branch by its "type", refuses
 * repeated keys there and only then takes the fields; the first failure is returned and no partial
 * message gets out. The functions share no state.
 */
#include "gateway/ws_message.hpp"

#include <cstdint>

#include "gateway/json_text.hpp"
#include "platform/args.hpp"

namespace varnik::gateway {

namespace {

// The keys each kind of message reads: a repeated one of these makes the message unreadable,
// any other member is ignored (its insides too).
constexpr std::string_view kAuthKeys[] = {"type", "request_id", "token"};
constexpr std::string_view kSendKeys[] = {"type", "request_id", "payload"};

}  // namespace

Result<WsClientMessage> read_ws_message(std::string_view text) {
  auto parsed = parse_json_document(text, {"payload"});
  if (!parsed) return parsed.take_error();
  const json& value = parsed->value;
  if (!value.is_object()) return fail("expected an object");
  const auto tag = value.find("type");
  if (tag == value.end()) return fail("missing field `type`");
  if (!tag->is_string()) return fail("invalid type for `type`");
  // A reference into `parsed`, which therefore has to stay alive and unchanged until the function
  // returns.
  const auto& type = tag->get_ref<const std::string&>();
  WsClientMessage message;
  const auto request_id = value.find("request_id");
  if (type == "auth") {
    // Which keys may not repeat depends on the type, so this waits until the tag is known, yet
    // comes before any other field is used.
    if (Status once = parsed->refuse_repeated({}, kAuthKeys); !once) return once.take_error();
    message.type = WsClientMessage::Type::Auth;
    // For an auth the id is optional: missing or null leaves it empty, and the reply then carries
    // a null requestId. The sends below require a string.
    if (request_id != value.end() && !request_id->is_null()) {
      if (!request_id->is_string()) return fail("invalid type for `request_id`");
      message.request_id = request_id->get<std::string>();
    }
    const auto token = value.find("token");
    if (token == value.end()) return fail("missing field `token`");
    if (!token->is_string()) return fail("invalid type for `token`");
    message.token = token->get<std::string>();
    return message;
  }
  if (type == "sendMessage" || type == "sendGroupMessage") {
    if (Status once = parsed->refuse_repeated({}, kSendKeys); !once) return once.take_error();
    // The first check covers the top level only; the payload's own keys need this second one, made
    // under the payload's path.
    if (Status once = parsed->refuse_repeated({"payload"}, SendMessageRequest::keys); !once) {
      return once.take_error();
    }
    message.type = type == "sendMessage" ? WsClientMessage::Type::SendMessage
                                         : WsClientMessage::Type::SendGroupMessage;
    if (request_id == value.end()) return fail("missing field `request_id`");
    if (!request_id->is_string()) return fail("invalid type for `request_id`");
    message.request_id = request_id->get<std::string>();
    const auto payload = value.find("payload");
    if (payload == value.end()) return fail("missing field `payload`");
    if (!payload->is_object()) return fail("invalid type for `payload`");
    auto request = SendMessageRequest::read_arg(*payload);
    if (!request) return request.take_error();
    // Whether the payload's target suits a user or a group message is not checked here; the
    // session does that before it submits the request.
    message.payload = std::move(*request);
    return message;
  }
  return fail("unknown variant `" + type + "`");
}

std::string ws_response_frame(const std::optional<std::string>& request_id, bool success,
                              const nlohmann::json& data, const std::optional<std::string>& error) {
  // An absent id or error is written as null rather than left out, so each response has the same
  // five keys.
  json frame = {{"type", "response"},
                {"requestId", request_id ? json(*request_id) : json(nullptr)},
                {"success", success},
                {"data", data},
                {"error", error ? json(*error) : json(nullptr)}};
  return dump_compact(frame);
}

std::string ws_event_frame(const FrontendGatewayEvent& event) {
  json frame = {{"type", "event"}, {"event", event.event}, {"data", event.payload}};
  return dump_compact(frame);
}

std::string ws_server_frame(std::string_view text) {
  std::string out;
  // The longest header is 10 bytes: the first byte, the length byte and eight bytes of extended
  // length.
  out.reserve(text.size() + 10);
  out.push_back(static_cast<char>(0x81));  // FIN, text
  const std::uint64_t size = text.size();
  // Lengths up to 125 fit in the second byte; 126 and 127 there announce a longer field, high byte
  // first. A text of 300 bytes gives 126, 0x01, 0x2C. All these values leave the top bit clear,
  // which marks the frame as unmasked.
  if (size < 126) {
    out.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(size >> 8));
    out.push_back(static_cast<char>(size & 0xFF));
  } else {
    out.push_back(static_cast<char>(127));
    // Runs from the highest byte down: 65536 is written as 00 00 00 00 00 01 00 00.
    for (int shift = 56; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
  }
  out.append(text);
  return out;
}

}  // namespace varnik::gateway
