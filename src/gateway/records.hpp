#pragma once

// The gateway's records: what the settings file, the front end and the local programs
// exchange. Readers follow the command arguments' rules (exact keys, unknown keys ignored,
// integers never from floats). Writers give `json`, whose keys come out in alphabetical order
// (answers to local programs; the platform's events and command results carry this type too);
// the settings file is written as `ordered_json`, in its listed order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::gateway {

using nlohmann::json;
using nlohmann::ordered_json;

enum class TargetType { User, Group };
std::string_view target_type_name(TargetType type);

struct TargetTypeArg {
  TargetType value = TargetType::User;
  static Result<TargetTypeArg> read_arg(const json& value);
};

struct GatewaySettings {
  bool enabled = false;
  std::string bind_addr;
  std::string bearer_token;
  // The keys read; a repeated one of these is refused, any other member is ignored.
  static constexpr std::string_view keys[] = {"enabled", "bindAddr", "bearerToken"};
  static Result<GatewaySettings> read_arg(const json& value);
  ordered_json to_ordered_json() const;  // the settings file, in its listed order
  json to_json() const;
};

struct GatewaySettingsInput {
  bool enabled = false;
  std::optional<std::string> bind_addr;
  std::string bearer_token;
  static Result<GatewaySettingsInput> read_arg(const json& value);
};

struct SendMessageRequest {
  TargetType target_type = TargetType::User;
  std::string target_id;
  std::string content;
  // The keys read; a repeated one of these is refused, any other member is ignored.
  static constexpr std::string_view keys[] = {"targetType", "targetId", "content"};
  static Result<SendMessageRequest> read_arg(const json& value);
};

struct SendMessageResult {
  std::string request_id;
  TargetType target_type = TargetType::User;
  std::string target_id;
  std::optional<std::string> target_title;
  std::optional<std::string> client_msg_no;
  std::optional<std::string> message_id;
  std::optional<std::int64_t> message_seq;
  std::optional<std::int64_t> timestamp;
  static Result<SendMessageResult> read_arg(const json& value);
  json to_json() const;
};

struct GroupInfo {
  std::string channel_id;
  std::string title;
  std::int64_t unread = 0;
  std::int64_t timestamp = 0;
  bool is_top = false;
  static Result<GroupInfo> read_arg(const json& value);
  json to_json() const;
};

struct TopGroupInfo {
  std::string channel_id;
  std::string title;
  std::int64_t unread = 0;
  std::int64_t timestamp = 0;
  static Result<TopGroupInfo> read_arg(const json& value);
  json to_json() const;
};

struct GroupMember {
  std::string uid;
  std::string name;
  static Result<GroupMember> read_arg(const json& value);
  json to_json() const;
};

// The front end's answer to one request; `answer` is its `result`, `group`, `groups` or
// `members` member.
template <class T>
struct FrontendResponse {
  std::string request_id;
  bool success = false;
  std::optional<T> answer;
  std::optional<std::string> error;
};

struct FrontendSendResponse : FrontendResponse<SendMessageResult> {
  static Result<FrontendSendResponse> read_arg(const json& value);
};
struct FrontendTopGroupResponse : FrontendResponse<TopGroupInfo> {
  static Result<FrontendTopGroupResponse> read_arg(const json& value);
};
struct FrontendGroupListResponse : FrontendResponse<std::vector<GroupInfo>> {
  static Result<FrontendGroupListResponse> read_arg(const json& value);
};
struct FrontendGroupMemberResponse : FrontendResponse<std::vector<GroupMember>> {
  static Result<FrontendGroupMemberResponse> read_arg(const json& value);
};

struct FrontendGatewayEvent {
  std::string event;
  json payload;
  static Result<FrontendGatewayEvent> read_arg(const json& value);
};

struct GatewayStatus {
  bool enabled = false;
  std::uint64_t connected_count = 0;
  std::uint64_t authenticated_count = 0;
  std::optional<std::string> uid;
  std::optional<std::string> name;
  json to_json() const;                  // alphabetical, inside HTTP answers
  ordered_json to_ordered_json() const;  // listed order, as a command result
};

struct GatewayTestResult {
  bool enabled = false;
  std::string bind_addr;
  bool listening = false;
  std::uint64_t client_count = 0;
  json to_json() const;
  ordered_json to_ordered_json() const;  // listed order, as a command result
};

// Payload writers of the events to the main window.
json send_request_event(std::string_view request_id, const SendMessageRequest& request);
json send_image_request_event(std::string_view request_id,
                              const std::optional<std::string>& target_id,
                              std::string_view file_name, std::string_view mime_type,
                              std::string_view image_base64);

json to_json(const std::vector<GroupInfo>& groups);
json to_json(const std::vector<GroupMember>& members);

}  // namespace varnik::gateway
