#include "db/chat_store.hpp"

#include <sqlite3.h>

#include "db/schema.hpp"

namespace varnik::db {

std::filesystem::path chat_db_path(const std::filesystem::path& user_dir) {
  return user_dir / "chat.db";
}

Result<std::shared_ptr<ChatStore>> open_chat_db(const std::filesystem::path& user_dir) {
  const std::filesystem::path path = chat_db_path(user_dir);
  // Read-write, create, URI names, no SQLite-internal mutex: the store's own mutex gives the
  // connection one user at a time.
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  static_assert(kFlags == 0x8046);
  Result<sqlite::Connection> connection = sqlite::Connection::open(path, kFlags);
  if (!connection) return fail("Failed to open SQLite at " + path.string());
  connection->set_extended_result_codes(true);
  connection->set_busy_timeout(5000);

  if (Status status = connection->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
      !status) {
    return status.take_error();
  }

  auto store = std::make_shared<ChatStore>(std::move(connection).value());
  const std::scoped_lock lock(store->mutex_);
  if (Status status = migrate_schema(store->connection_); !status) return status.take_error();
  return store;
}

}  // namespace varnik::db
