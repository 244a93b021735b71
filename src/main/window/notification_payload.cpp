/*
 * A notification card is converted between JSON and a struct. Reading opens the value as a record
 * and takes the fields one after another into a local payload, which is returned only when all of
 * them were read; writing emits the same keys in the same order.
 */
#include "main/window/notification_payload.hpp"

#include "platform/args.hpp"

namespace varnik::shell {
namespace {

// Reads one field into `out`; false (with `error` set) when it does not read.
template <class T>
bool take(platform::args::RecordFields& fields, std::string_view key, T& out, std::string& error) {
  Result<T> value = fields.template take<T>(key);
  if (!value) {
    error = value.error();
    return false;
  }
  out = std::move(value).value();
  return true;
}

}  // namespace

Result<NotificationPayload> NotificationPayload::read_arg(const nlohmann::json& value) {
  Result<platform::args::RecordFields> opened =
      platform::args::RecordFields::open(value, "NotificationPayload", 10);
  if (!opened) return opened.take_error();
  platform::args::RecordFields& fields = *opened;
  NotificationPayload p;
  std::string error;
  // The && chain stops at the first field that fails, so `error` holds that field's message. The
  // order matters for array input: take is given no index, so positions follow the order of these
  // calls.
  const bool read =
      take(fields, "id", p.id, error) && take(fields, "channelId", p.channel_id, error) &&
      take(fields, "channelType", p.channel_type, error) && take(fields, "title", p.title, error) &&
      take(fields, "body", p.body, error) && take(fields, "avatarUrl", p.avatar_url, error) &&
      take(fields, "avatarText", p.avatar_text, error) &&
      take(fields, "avatarColor", p.avatar_color, error) &&
      take(fields, "fromUid", p.from_uid, error) && take(fields, "messageId", p.message_id, error);
  if (!read) return fail(std::move(error));
  return p;
}

nlohmann::ordered_json NotificationPayload::to_json() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["channelId"] = channel_id;
  out["channelType"] = channel_type;
  out["title"] = title;
  out["body"] = body;
  // Without an avatar the key is still written, as JSON null.
  out["avatarUrl"] = avatar_url ? nlohmann::ordered_json(*avatar_url) : nullptr;
  out["avatarText"] = avatar_text;
  out["avatarColor"] = avatar_color;
  out["fromUid"] = from_uid;
  out["messageId"] = message_id;
  return out;
}

}  // namespace varnik::shell
