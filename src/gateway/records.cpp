/*
 * Translates the gateway's structs to and from JSON, field by field, without keeping any state. A
 * reader opens the value as a named record, takes its fields one after another and returns at the
 * first error, so the order of the takes decides which of several bad fields is reported. The four
 * answers of the front end share one template and differ in the answer's key and type. Writers
 * build the JSON value straight from the struct, or from loose arguments for the events to the
 * main window.
 */
#include "gateway/records.hpp"

#include "platform/args.hpp"

namespace varnik::gateway {

using platform::args::RecordFields;

namespace {

// Takes one field into `out`; on failure keeps the first error.
#define VARNIK_TAKE(fields, type, key, out)                         \
  do {                                                              \
    auto taken = (fields).take<type>(key);                          \
    if (!taken) return fail(std::move(taken).take_error().message); \
    (out) = std::move(taken).value();                               \
  } while (false)

// An empty optional adds no key at all, unlike the null that GatewayStatus writes for a missing
// uid or name.
void put_optional(json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}
// The test is on presence, not on the number: a sequence or timestamp of 0 is still written.
void put_optional(json& out, const char* key, const std::optional<std::int64_t>& value) {
  if (value) out[key] = *value;
}

// Response must have request_id, success, answer and error, and Answer must be the type inside its
// optional answer. The 4 given to open equals the number of fields taken below; the two numbers
// agree in the other readers as well, so a new field changes both.
template <class Response, class Answer>
Result<Response> read_response(const json& value, std::string_view record, const char* answer_key) {
  auto fields = RecordFields::open(value, record, 4);
  if (!fields) return fields.take_error();
  Response out;
  VARNIK_TAKE(*fields, std::string, "requestId", out.request_id);
  VARNIK_TAKE(*fields, bool, "success", out.success);
  // Nothing here compares success with answer or error, so whoever resolves the request has to
  // look at all three.
  VARNIK_TAKE(*fields, std::optional<Answer>, answer_key, out.answer);
  VARNIK_TAKE(*fields, std::optional<std::string>, "error", out.error);
  return out;
}

}  // namespace

std::string_view target_type_name(TargetType type) {
  return type == TargetType::User ? "user" : "group";
}

// An enum cannot carry a static read_arg, hence the wrapper struct. The match is exact and case
// matters: "User" fails with "unknown variant `User`, expected `user` or `group`".
Result<TargetTypeArg> TargetTypeArg::read_arg(const json& value) {
  if (!value.is_string()) return platform::args::invalid_type(value, "a string");
  // get_ref throws when the value is not a string, so the type test above must stay first. The
  // reference points into value and copies nothing.
  const auto& text = value.get_ref<const std::string&>();
  if (text == "user") return TargetTypeArg{TargetType::User};
  if (text == "group") return TargetTypeArg{TargetType::Group};
  return fail("unknown variant `" + text + "`, expected `user` or `group`");
}

Result<GatewaySettings> GatewaySettings::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "GatewaySettings", 3);
  if (!fields) return fields.take_error();
  GatewaySettings out;
  VARNIK_TAKE(*fields, bool, "enabled", out.enabled);
  VARNIK_TAKE(*fields, std::string, "bindAddr", out.bind_addr);
  VARNIK_TAKE(*fields, std::string, "bearerToken", out.bearer_token);
  return out;
}

// ordered_json keeps insertion order, so reordering these statements reorders the keys in the
// settings file.
ordered_json GatewaySettings::to_ordered_json() const {
  ordered_json out;
  out["enabled"] = enabled;
  out["bindAddr"] = bind_addr;
  out["bearerToken"] = bearer_token;
  return out;
}

// Keys come out as bearerToken, bindAddr, enabled, whatever order the braces list them in. The
// bearer token is part of the result.
json GatewaySettings::to_json() const {
  return {{"enabled", enabled}, {"bindAddr", bind_addr}, {"bearerToken", bearer_token}};
}

// bindAddr is optional here, unlike in GatewaySettings, so the caller can tell an address that was
// not given from an empty string.
Result<GatewaySettingsInput> GatewaySettingsInput::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "GatewaySettingsInput", 3);
  if (!fields) return fields.take_error();
  GatewaySettingsInput out;
  VARNIK_TAKE(*fields, bool, "enabled", out.enabled);
  VARNIK_TAKE(*fields, std::optional<std::string>, "bindAddr", out.bind_addr);
  VARNIK_TAKE(*fields, std::string, "bearerToken", out.bearer_token);
  return out;
}

Result<SendMessageRequest> SendMessageRequest::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "SendMessageRequest", 3);
  if (!fields) return fields.take_error();
  SendMessageRequest out;
  TargetTypeArg type;
  VARNIK_TAKE(*fields, TargetTypeArg, "targetType", type);
  out.target_type = type.value;
  VARNIK_TAKE(*fields, std::string, "targetId", out.target_id);
  VARNIK_TAKE(*fields, std::string, "content", out.content);
  return out;
}

Result<SendMessageResult> SendMessageResult::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "SendMessageResult", 8);
  if (!fields) return fields.take_error();
  SendMessageResult out;
  TargetTypeArg type;
  VARNIK_TAKE(*fields, std::string, "requestId", out.request_id);
  VARNIK_TAKE(*fields, TargetTypeArg, "targetType", type);
  out.target_type = type.value;
  VARNIK_TAKE(*fields, std::string, "targetId", out.target_id);
  VARNIK_TAKE(*fields, std::optional<std::string>, "targetTitle", out.target_title);
  VARNIK_TAKE(*fields, std::optional<std::string>, "clientMsgNo", out.client_msg_no);
  VARNIK_TAKE(*fields, std::optional<std::string>, "messageId", out.message_id);
  VARNIK_TAKE(*fields, std::optional<std::int64_t>, "messageSeq", out.message_seq);
  VARNIK_TAKE(*fields, std::optional<std::int64_t>, "timestamp", out.timestamp);
  return out;
}

json SendMessageResult::to_json() const {
  json out = {{"requestId", request_id},
              {"targetType", std::string(target_type_name(target_type))},
              {"targetId", target_id}};
  // Example: a result whose only set optional is message_seq, with 7, gives four keys: messageSeq,
  // requestId, targetId and targetType. The other four optionals leave no trace.
  put_optional(out, "targetTitle", target_title);
  put_optional(out, "clientMsgNo", client_msg_no);
  put_optional(out, "messageId", message_id);
  put_optional(out, "messageSeq", message_seq);
  put_optional(out, "timestamp", timestamp);
  return out;
}

Result<GroupInfo> GroupInfo::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "GroupInfo", 5);
  if (!fields) return fields.take_error();
  GroupInfo out;
  VARNIK_TAKE(*fields, std::string, "channelId", out.channel_id);
  VARNIK_TAKE(*fields, std::string, "title", out.title);
  VARNIK_TAKE(*fields, std::int64_t, "unread", out.unread);
  VARNIK_TAKE(*fields, std::int64_t, "timestamp", out.timestamp);
  VARNIK_TAKE(*fields, bool, "isTop", out.is_top);
  return out;
}

json GroupInfo::to_json() const {
  return {{"channelId", channel_id},
          {"title", title},
          {"unread", unread},
          {"timestamp", timestamp},
          {"isTop", is_top}};
}

Result<TopGroupInfo> TopGroupInfo::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "TopGroupInfo", 4);
  if (!fields) return fields.take_error();
  TopGroupInfo out;
  VARNIK_TAKE(*fields, std::string, "channelId", out.channel_id);
  VARNIK_TAKE(*fields, std::string, "title", out.title);
  VARNIK_TAKE(*fields, std::int64_t, "unread", out.unread);
  VARNIK_TAKE(*fields, std::int64_t, "timestamp", out.timestamp);
  return out;
}

json TopGroupInfo::to_json() const {
  return {
      {"channelId", channel_id}, {"title", title}, {"unread", unread}, {"timestamp", timestamp}};
}

Result<GroupMember> GroupMember::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "GroupMember", 2);
  if (!fields) return fields.take_error();
  GroupMember out;
  VARNIK_TAKE(*fields, std::string, "uid", out.uid);
  VARNIK_TAKE(*fields, std::string, "name", out.name);
  return out;
}

json GroupMember::to_json() const {
  // Each inner pair begins with a string, so the JSON library builds an object from the braces and
  // not an array of arrays.
  return {{"uid", uid}, {"name", name}};
}

Result<FrontendSendResponse> FrontendSendResponse::read_arg(const json& value) {
  return read_response<FrontendSendResponse, SendMessageResult>(value, "FrontendSendResponse",
                                                                "result");
}
Result<FrontendTopGroupResponse> FrontendTopGroupResponse::read_arg(const json& value) {
  return read_response<FrontendTopGroupResponse, TopGroupInfo>(value, "FrontendTopGroupResponse",
                                                               "group");
}
// The optional around the vector keeps an answer with no groups apart from a response that carries
// no answer.
Result<FrontendGroupListResponse> FrontendGroupListResponse::read_arg(const json& value) {
  return read_response<FrontendGroupListResponse, std::vector<GroupInfo>>(
      value, "FrontendGroupListResponse", "groups");
}
Result<FrontendGroupMemberResponse> FrontendGroupMemberResponse::read_arg(const json& value) {
  return read_response<FrontendGroupMemberResponse, std::vector<GroupMember>>(
      value, "FrontendGroupMemberResponse", "members");
}

Result<FrontendGatewayEvent> FrontendGatewayEvent::read_arg(const json& value) {
  auto fields = RecordFields::open(value, "FrontendGatewayEvent", 2);
  if (!fields) return fields.take_error();
  FrontendGatewayEvent out;
  VARNIK_TAKE(*fields, std::string, "event", out.event);
  // The payload is kept as raw JSON; its shape is not checked here.
  VARNIK_TAKE(*fields, json, "payload", out.payload);
  return out;
}

// uid and name are written as null when empty, so the five keys are always present. Both arms of
// each conditional are wrapped in json because they need a common type.
json GatewayStatus::to_json() const {
  return {{"enabled", enabled},
          {"connectedCount", connected_count},
          {"authenticatedCount", authenticated_count},
          {"uid", uid ? json(*uid) : json(nullptr)},
          {"name", name ? json(*name) : json(nullptr)}};
}

// Holds the same five keys as to_json. A field added to one belongs in the other too, and in
// status_answer in routes.cpp, which writes this record by hand.
ordered_json GatewayStatus::to_ordered_json() const {
  ordered_json out;
  out["enabled"] = enabled;
  out["connectedCount"] = connected_count;
  out["authenticatedCount"] = authenticated_count;
  out["uid"] = uid ? ordered_json(*uid) : ordered_json(nullptr);
  out["name"] = name ? ordered_json(*name) : ordered_json(nullptr);
  return out;
}

ordered_json GatewayTestResult::to_ordered_json() const {
  ordered_json out;
  out["enabled"] = enabled;
  out["bindAddr"] = bind_addr;
  out["listening"] = listening;
  out["clientCount"] = client_count;
  return out;
}

json GatewayTestResult::to_json() const {
  return {{"enabled", enabled},
          {"bindAddr", bind_addr},
          {"listening", listening},
          {"clientCount", client_count}};
}

// request_id is a view, but the JSON value stores its own copy of the text, so the view need only
// last for the call.
json send_request_event(std::string_view request_id, const SendMessageRequest& request) {
  return {{"requestId", request_id},
          {"targetType", std::string(target_type_name(request.target_type))},
          {"targetId", request.target_id},
          {"content", request.content}};
}

// A null targetId stands for the pinned group; the key is present either way.
json send_image_request_event(std::string_view request_id,
                              const std::optional<std::string>& target_id,
                              std::string_view file_name, std::string_view mime_type,
                              std::string_view image_base64) {
  return {{"requestId", request_id},
          {"targetId", target_id ? json(*target_id) : json(nullptr)},
          {"fileName", file_name},
          {"mimeType", mime_type},
          {"imageBase64", image_base64}};
}

// Starting from json::array() makes an empty list come out as [] and not as null, which a default
// json would give.
json to_json(const std::vector<GroupInfo>& groups) {
  json out = json::array();
  for (const auto& group : groups) out.push_back(group.to_json());
  return out;
}

json to_json(const std::vector<GroupMember>& members) {
  json out = json::array();
  for (const auto& member : members) out.push_back(member.to_json());
  return out;
}

}  // namespace varnik::gateway
