// The group history read: the last messages of a group from the signed-in user's own
// chat.db, on a connection of this read alone (no schema is created, nothing migrated).

#include <sqlite3.h>

#include <memory>

#include "gateway/service.hpp"

namespace varnik::gateway {
namespace {

// SQLite handles are held by unique_ptr with these deleters, so an early return in
// read_group_messages still releases them.
struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The inner select takes the newest ?2 rows by message_seq, and the outer one puts that slice in
// order from oldest to newest by created_at. The name is the first of three that is neither NULL
// nor empty: the one stored on the message, the title of the sender's channel_infos row of type 1,
// then the sender's latest non-empty name anywhere in messages. With none of them it is NULL.
constexpr const char* kHistoryQuery = R"sql(
SELECT id, sender_id, name, content, type, image_url, created_at FROM (
  SELECT m.id AS id, m.sender_id AS sender_id,
         COALESCE(NULLIF(m.sender_name, ''), NULLIF(c.title, ''),
                  (SELECT o.sender_name FROM messages o
                    WHERE o.sender_id = m.sender_id AND o.sender_name IS NOT NULL
                      AND o.sender_name != ''
                    ORDER BY o.created_at DESC LIMIT 1)) AS name,
         m.content AS content, m.type AS type, m.image_url AS image_url,
         m.created_at AS created_at
    FROM messages m
    LEFT JOIN channel_infos c ON c.channel_id = m.sender_id AND c.channel_type = 1
   WHERE m.conversation_id = ?1
   ORDER BY m.message_seq DESC, m.created_at DESC
   LIMIT ?2)
ORDER BY created_at ASC)sql";

// The uid becomes one path component, so a value that could lead to another folder is refused:
// "..", "a/b" and "C:" fail, and so does an empty uid, which would leave chat.db directly under
// the parent folder.
bool is_plain_folder_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

// SQLite types each value, not the column, so the type is tested first: sqlite3_column_text alone
// would turn the number 42 into "42" instead of failing.
Result<std::string> text_column(sqlite3_stmt* statement, int column, const char* name) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) {
    return fail(std::string("invalid column type for ") + name);
  }
  // The bytes are copied because SQLite's pointer is valid only until the next step; taking the
  // length from sqlite3_column_bytes keeps embedded zero bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Looser than text_column: NULL gives no value, and a number comes back as its text.
std::optional<std::string> optional_text(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

// An absent sender name or image URL leaves its key out instead of writing null.
nlohmann::json GroupMessage::to_json() const {
  nlohmann::json out = {{"id", id},
                        {"senderId", sender_id},
                        {"content", content},
                        {"msgType", msg_type},
                        {"createdAt", created_at}};
  if (sender_name) out["senderName"] = *sender_name;
  if (image_url) out["imageUrl"] = *image_url;
  return out;
}

Result<std::vector<GroupMessage>> read_group_messages(const GatewayState& state,
                                                      const std::string& target_id,
                                                      std::int64_t limit) {
  if (!state.enabled()) return fail("本地网关已禁用");
  const auto uid = state.uid.get();
  if (!uid || !is_plain_folder_name(*uid)) return fail("客户端未登录，无法读取会话消息");
  // The limit ends up within 1 to 200: 0 and -5 become 1, 1000 becomes 200. A negative LIMIT would
  // mean no limit at all to SQLite.
  if (limit < 2) limit = 1;
  if (limit > 200) limit = 200;
  if (!state.settings_path.has_parent_path()) return fail("无法定位网关数据目录");
  const auto db_path = state.settings_path.parent_path() / *uid / "chat.db";
  const std::string conversation_id = "2_" + target_id;

  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      db_path.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // Ownership is taken before the result is checked, since a failed open usually still yields a
  // handle that must be closed. The handle is null only when SQLite could not allocate it.
  std::unique_ptr<sqlite3, CloseDb> db(raw);
  if (opened != SQLITE_OK) {
    return fail(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened));
  }
  // A lock held by another connection is waited for, up to 5000 ms, before the read fails as busy.
  sqlite3_busy_timeout(db.get(), 5000);
  sqlite3_stmt* raw_statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), kHistoryQuery, -1, &raw_statement, nullptr) != SQLITE_OK) {
    return fail(sqlite3_errmsg(db.get()));
  }
  // Declared after db, so it is destroyed first and the statement is finalized before its
  // connection closes.
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);
  if (sqlite3_bind_text(statement.get(), 1, conversation_id.c_str(),
                        static_cast<int>(conversation_id.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_bind_int64(statement.get(), 2, limit) != SQLITE_OK) {
    return fail(sqlite3_errmsg(db.get()));
  }
  std::vector<GroupMessage> rows;
  for (;;) {
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) break;
    // An error midway drops the rows gathered so far; a partial list is not returned. A badly
    // typed required column below ends the read in the same way.
    if (step != SQLITE_ROW) return fail(sqlite3_errmsg(db.get()));
    GroupMessage row;
    auto id = text_column(statement.get(), 0, "id");
    if (!id) return id.take_error();
    auto sender = text_column(statement.get(), 1, "sender_id");
    if (!sender) return sender.take_error();
    auto content = text_column(statement.get(), 3, "content");
    if (!content) return content.take_error();
    auto type = text_column(statement.get(), 4, "type");
    if (!type) return type.take_error();
    if (sqlite3_column_type(statement.get(), 6) != SQLITE_INTEGER) {
      return fail("invalid column type for created_at");
    }
    row.id = std::move(*id);
    row.sender_id = std::move(*sender);
    row.sender_name = optional_text(statement.get(), 2);
    row.content = std::move(*content);
    row.msg_type = std::move(*type);
    row.image_url = optional_text(statement.get(), 5);
    row.created_at = sqlite3_column_int64(statement.get(), 6);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace varnik::gateway
