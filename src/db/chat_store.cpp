#include "db/chat_store.hpp"

#include <sqlite3.h>

#include <chrono>
#include <optional>

#include "db/damaged_store.hpp"
#include "db/schema.hpp"
#include "log/log.hpp"

namespace varnik::db {
namespace {

// A write into each table, and so into each of its indexes, rolled back: the pages a write
// walks through are read and checked, as the first real write would, and nothing reaches the
// file. Its cost is a few pages per table whatever the store's size (a check of every page
// costs time in proportion to the file). Answers SQLite's message when it finds damage; a
// failure that is not damage (a busy or read-only file, a full disk) is no concern of the
// probe: the store's own statements report it.
std::optional<Error> probe_damage(sqlite::Connection& connection) {
  constexpr const char* kProbe = R"sql(
BEGIN IMMEDIATE;
INSERT OR REPLACE INTO conversations (id) VALUES ('open-probe');
INSERT OR REPLACE INTO messages (id, conversation_id, sender_id, created_at, client_msg_no)
    VALUES ('open-probe', 'open-probe', 'open-probe', 0, 'open-probe');
INSERT OR REPLACE INTO channel_infos (channel_id, channel_type) VALUES ('open-probe', 0);
INSERT OR REPLACE INTO pending_revokes (conversation_id, message_id, revoker)
    VALUES ('open-probe', 'open-probe', 'open-probe');
)sql";
  Status probed = connection.exec(kProbe);
  const int code = connection.last_error_code();
  if (connection.in_transaction()) (void)connection.exec("ROLLBACK");
  if (!probed && is_damage_code(code)) return probed.take_error();
  return std::nullopt;
}

// One attempt at opening, preparing and migrating the file; `damaged` tells whether SQLite
// called the file damaged on the way. The connection is nobody else's until it is handed back,
// so the steps run without the store's lock.
Result<sqlite::Connection> open_once(const std::filesystem::path& path, bool& damaged) {
  damaged = false;
  // Read-write, create, URI names, no SQLite-internal mutex: the store's own mutex gives the
  // connection one user at a time.
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  static_assert(kFlags == 0x8046);
  Result<sqlite::Connection> connection = sqlite::Connection::open(path, kFlags);
  if (!connection) return fail("Failed to open SQLite at " + path.string());
  connection->set_extended_result_codes(true);
  connection->set_busy_timeout(5000);

  // A failure closes the connection as it returns.
  Status status = connection->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  if (status) status = migrate_schema(*connection);
  if (!status) {
    damaged = is_damage_code(connection->last_error_code());
    return status.take_error();
  }
  if (std::optional<Error> damage = probe_damage(*connection)) {
    damaged = true;
    return std::move(*damage);
  }
  return connection;
}

}  // namespace

std::filesystem::path chat_db_path(const std::filesystem::path& user_dir) {
  return user_dir / "chat.db";
}

Result<std::shared_ptr<ChatStore>> open_chat_db(const std::filesystem::path& user_dir) {
  const std::filesystem::path path = chat_db_path(user_dir);
  bool damaged = false;
  Result<sqlite::Connection> connection = open_once(path, damaged);
  if (connection) return std::make_shared<ChatStore>(std::move(connection).value());
  if (!damaged) return connection.take_error();

  // The connection to the damaged file is closed by now: move the file aside and start anew.
  Error damage = connection.take_error();
  Result<std::filesystem::path> aside =
      move_damaged_store_aside(path, std::chrono::system_clock::now());
  if (!aside) {
    log::error(log::kShell, "聊天数据库已损坏，无法移开",
               {{"path", path.string()}, {"error", damage.message}, {"move_error", aside.error()}});
    return damage;
  }
  log::error(log::kShell, "聊天数据库已损坏，已移到一旁并新建",
             {{"path", path.string()}, {"moved_to", aside->string()}, {"error", damage.message}});
  connection = open_once(path, damaged);
  if (!connection) return connection.take_error();
  return std::make_shared<ChatStore>(std::move(connection).value());
}

}  // namespace varnik::db
