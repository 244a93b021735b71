/*
 * Turns JSON arguments into the store's input records, and stored rows back into JSON objects.
 * Each `read_arg` opens the value as a `RecordFields`, ties every key to a member of a fresh
 * record and lets `read_fields` take them one after another, so the caller gets either a fully
 * read record or the first error. The `to_ordered_json` overloads go the other way, with
 * `optional_json` writing absent values as null. Order matters in both directions: array arguments
 * are matched to the fields by position, and the output keeps its keys in the order they are
 * assigned.
 */
#include "db/records.hpp"

#include <string_view>
#include <utility>

#include "platform/args.hpp"

namespace varnik::db {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::args::RecordFields;

// One key and the record member that receives its value. `out` is a reference, so the record must
// outlive the Field, and it binds only to a member of exactly type T: a wrong type in the lists
// below fails to compile instead of converting silently.
template <class T>
struct Field {
  std::string_view key;
  T& out;
};

// The assignment comes after the check, so a refused value leaves the member as it was.
template <class T>
Status read_field(RecordFields& fields, Field<T> field) {
  Result<T> value = fields.take<T>(field.key);
  if (!value) return value.take_error();
  field.out = std::move(value).value();
  return ok();
}

// Reads the fields in declaration order; the first refusal is the record's.
template <class... T>
Status read_fields(RecordFields& fields, Field<T>... field) {
  // The fold below runs left to right, and its `&&` stops at the first status that is not ok:
  // fields after a refused one are not taken, and a later success cannot overwrite the error.
  Status status;
  ((status = read_field(fields, field), status.ok()) && ...);
  return status;
}

// An absent value becomes an explicit null, so its key stays in the output. Only absence does
// this: a present 0 or empty string goes out unchanged.
template <class T>
ordered_json optional_json(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

// The list must follow the order of the struct's members, and 15 is its length, so a new member
// changes the struct, the list and the count together. `payload` is eleventh here but last in
// `MessageRow`, and the type is read as `msg_type` but written as `type`, so a row given back does
// not serve as an input array or object unchanged.
Result<SaveMessageInput> SaveMessageInput::read_arg(const json& value) {
  Result<RecordFields> fields = RecordFields::open(value, "SaveMessageInput", 15);
  if (!fields) return fields.take_error();
  SaveMessageInput r;
  Status status = read_fields(*fields, Field<std::string>{"id", r.id},
                              Field<std::string>{"conversation_id", r.conversation_id},
                              Field<std::string>{"sender_id", r.sender_id},
                              Field<std::optional<std::string>>{"sender_name", r.sender_name},
                              Field<std::string>{"content", r.content},
                              Field<std::string>{"msg_type", r.msg_type},
                              Field<std::optional<std::string>>{"image_url", r.image_url},
                              Field<std::optional<std::string>>{"local_path", r.local_path},
                              Field<std::optional<std::string>>{"thumb_path", r.thumb_path},
                              Field<std::optional<std::string>>{"media_status", r.media_status},
                              Field<std::optional<std::string>>{"payload", r.payload},
                              Field<std::int64_t>{"created_at", r.created_at},
                              Field<std::optional<std::string>>{"client_msg_no", r.client_msg_no},
                              Field<std::optional<std::int64_t>>{"message_seq", r.message_seq},
                              Field<std::int32_t>{"status", r.status});
  // Some members may already be filled here; returning only the error drops the partial record.
  if (!status) return status.take_error();
  return r;
}

// `ConversationRow` is this same struct, so a key renamed or moved here needs the same change in
// its `to_ordered_json`, or a summary no longer survives the round trip.
Result<SaveConversationInput> SaveConversationInput::read_arg(const json& value) {
  Result<RecordFields> fields = RecordFields::open(value, "SaveConversationInput", 11);
  if (!fields) return fields.take_error();
  SaveConversationInput r;
  Status status = read_fields(
      *fields, Field<std::string>{"id", r.id}, Field<std::string>{"channel_id", r.channel_id},
      Field<std::int32_t>{"channel_type", r.channel_type},
      Field<std::optional<std::string>>{"last_message_id", r.last_message_id},
      Field<std::optional<std::int64_t>>{"last_message_seq", r.last_message_seq},
      Field<std::optional<std::string>>{"last_message_content", r.last_message_content},
      Field<std::optional<std::int64_t>>{"last_message_timestamp", r.last_message_timestamp},
      Field<std::optional<std::string>>{"last_message_from_uid", r.last_message_from_uid},
      Field<std::optional<std::int32_t>>{"last_message_type", r.last_message_type},
      Field<std::int32_t>{"unread_count", r.unread_count},
      Field<std::int64_t>{"updated_at", r.updated_at});
  if (!status) return status.take_error();
  return r;
}

// The table's `avatar_local_path` column has no member in this record, so it is neither read here
// nor written back.
Result<SaveChannelInfoInput> SaveChannelInfoInput::read_arg(const json& value) {
  Result<RecordFields> fields = RecordFields::open(value, "SaveChannelInfoInput", 6);
  if (!fields) return fields.take_error();
  SaveChannelInfoInput r;
  Status status = read_fields(
      *fields, Field<std::string>{"channel_id", r.channel_id},
      Field<std::int32_t>{"channel_type", r.channel_type}, Field<std::string>{"title", r.title},
      Field<std::string>{"logo", r.logo}, Field<std::string>{"org_data", r.org_data},
      Field<std::int64_t>{"updated_at", r.updated_at});
  if (!status) return status.take_error();
  return r;
}

// Assigning a new key to an `ordered_json` appends it, so moving a line here moves the key in the
// output.
ordered_json to_ordered_json(const MessageRow& row) {
  ordered_json out = ordered_json::object();
  out["id"] = row.id;
  out["conversation_id"] = row.conversation_id;
  out["sender_id"] = row.sender_id;
  out["sender_name"] = optional_json(row.sender_name);
  out["content"] = row.content;
  out["type"] = row.type;
  out["image_url"] = optional_json(row.image_url);
  out["local_path"] = optional_json(row.local_path);
  out["thumb_path"] = optional_json(row.thumb_path);
  out["media_status"] = optional_json(row.media_status);
  out["created_at"] = row.created_at;
  out["client_msg_no"] = optional_json(row.client_msg_no);
  out["message_seq"] = optional_json(row.message_seq);
  out["status"] = row.status;
  out["payload"] = optional_json(row.payload);
  return out;
}

ordered_json to_ordered_json(const MediaPathEntry& entry) {
  ordered_json out = ordered_json::object();
  out["id"] = entry.id;
  out["local_path"] = optional_json(entry.local_path);
  out["thumb_path"] = optional_json(entry.thumb_path);
  out["media_status"] = optional_json(entry.media_status);
  return out;
}

ordered_json to_ordered_json(const ConversationRow& row) {
  ordered_json out = ordered_json::object();
  out["id"] = row.id;
  out["channel_id"] = row.channel_id;
  out["channel_type"] = row.channel_type;
  out["last_message_id"] = optional_json(row.last_message_id);
  out["last_message_seq"] = optional_json(row.last_message_seq);
  out["last_message_content"] = optional_json(row.last_message_content);
  out["last_message_timestamp"] = optional_json(row.last_message_timestamp);
  out["last_message_from_uid"] = optional_json(row.last_message_from_uid);
  out["last_message_type"] = optional_json(row.last_message_type);
  out["unread_count"] = row.unread_count;
  out["updated_at"] = row.updated_at;
  return out;
}

ordered_json to_ordered_json(const ChannelInfoRow& row) {
  ordered_json out = ordered_json::object();
  out["channel_id"] = row.channel_id;
  out["channel_type"] = row.channel_type;
  out["title"] = row.title;
  out["logo"] = row.logo;
  out["org_data"] = row.org_data;
  out["updated_at"] = row.updated_at;
  return out;
}

}  // namespace varnik::db
