#pragma once

// The records the store takes from the page and gives back. Inputs are read from a JSON object
// with exact snake_case keys (others ignored) or from an array of all fields in declaration
// order; rows go back as JSON objects whose keys follow the table's column order.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace varnik::db {

// One message as the page hands it to `save_message`.
struct SaveMessageInput {
  std::string id;
  std::string conversation_id;
  std::string sender_id;
  std::optional<std::string> sender_name;
  std::string content;
  std::string msg_type;  // stored in the column `type`
  std::optional<std::string> image_url;
  std::optional<std::string> local_path;
  std::optional<std::string> thumb_path;
  std::optional<std::string> media_status;
  std::optional<std::string> payload;
  std::int64_t created_at = 0;  // Unix seconds
  std::optional<std::string> client_msg_no;
  std::optional<std::int64_t> message_seq;
  std::int32_t status = 0;  // 0 sending, 1 sent, 2 failed

  static Result<SaveMessageInput> read_arg(const nlohmann::json& value);
};

// One conversation summary; `save_conversation` takes it and `get_all_conversations` gives
// it back with the same keys, types and order.
struct SaveConversationInput {
  std::string id;
  std::string channel_id;
  std::int32_t channel_type = 0;
  std::optional<std::string> last_message_id;
  std::optional<std::int64_t> last_message_seq;
  std::optional<std::string> last_message_content;
  std::optional<std::int64_t> last_message_timestamp;
  std::optional<std::string> last_message_from_uid;
  std::optional<std::int32_t> last_message_type;
  std::int32_t unread_count = 0;
  std::int64_t updated_at = 0;

  static Result<SaveConversationInput> read_arg(const nlohmann::json& value);
  bool operator==(const SaveConversationInput&) const = default;
};
using ConversationRow = SaveConversationInput;

// One channel's information; `get_all_channel_infos` gives the same six fields back.
struct SaveChannelInfoInput {
  std::string channel_id;
  std::int32_t channel_type = 0;
  std::string title;
  std::string logo;
  std::string org_data;
  std::int64_t updated_at = 0;

  static Result<SaveChannelInfoInput> read_arg(const nlohmann::json& value);
  bool operator==(const SaveChannelInfoInput&) const = default;
};
using ChannelInfoRow = SaveChannelInfoInput;

// One message of a page of `get_messages`.
struct MessageRow {
  std::string id;
  std::string conversation_id;
  std::string sender_id;
  std::optional<std::string> sender_name;
  std::string content;
  std::string type;
  std::optional<std::string> image_url;
  std::optional<std::string> local_path;
  std::optional<std::string> thumb_path;
  std::optional<std::string> media_status;
  std::int64_t created_at = 0;
  std::optional<std::string> client_msg_no;
  std::optional<std::int64_t> message_seq;
  std::int32_t status = 0;
  std::optional<std::string> payload;

  bool operator==(const MessageRow&) const = default;
};

// The cached files and media state of one message (`get_media_paths`).
struct MediaPathEntry {
  std::string id;
  std::optional<std::string> local_path;
  std::optional<std::string> thumb_path;
  std::optional<std::string> media_status;

  bool operator==(const MediaPathEntry&) const = default;
};

// One cached image as the eviction sees it, oldest first (`list_cached_images`).
struct CachedImageRow {
  std::optional<std::string> local_path;
  std::optional<std::string> thumb_path;
  std::int64_t created_at = 0;

  bool operator==(const CachedImageRow&) const = default;
};

// A message's cached full-size file and thumbnail, both present on disk.
struct CachedImagePaths {
  std::string local_path;
  std::string thumb_path;

  bool operator==(const CachedImagePaths&) const = default;
};

nlohmann::ordered_json to_ordered_json(const MessageRow& row);
nlohmann::ordered_json to_ordered_json(const MediaPathEntry& entry);
nlohmann::ordered_json to_ordered_json(const ConversationRow& row);
nlohmann::ordered_json to_ordered_json(const ChannelInfoRow& row);

}  // namespace varnik::db
