/*
 * Brings a new or older chat database to the tables, columns and indexes the store uses.
 * `migrate_schema` runs the whole sequence on the connection it is given: missing tables first,
 * then missing columns, then the speed indexes. Each step depends on what is already there, so a
 * second run on a finished database adds nothing. The first statement that fails ends the sequence
 * with its error, and the steps before it are not undone here.
 */
#include "db/schema.hpp"

#include <algorithm>
#include <string_view>

namespace varnik::db {
namespace {

// `IF NOT EXISTS` leaves an existing table as it is, so a column added only to this script never
// reaches older files. New files pass through the migrations too: `sender_name`, for one, comes
// only from there. The upserts that save messages and revokes name these primary keys as their
// conflict targets, and old pending revokes are pruned by `rowid`, so `pending_revokes` must
// remain a rowid table.
constexpr const char* kCreateScript = R"sql(
CREATE TABLE IF NOT EXISTS conversations (
    id TEXT PRIMARY KEY,
    last_message_id TEXT,
    last_message_seq INTEGER,
    updated_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS messages (
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    sender_id TEXT NOT NULL,
    content TEXT NOT NULL DEFAULT '',
    type TEXT NOT NULL DEFAULT 'text',
    image_url TEXT,
    local_path TEXT,
    thumb_path TEXT,
    media_status TEXT,
    created_at INTEGER NOT NULL,
    client_msg_no TEXT,
    message_seq INTEGER,
    status INTEGER NOT NULL DEFAULT 1,
    payload TEXT,
    local_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_messages_conv ON messages(conversation_id);
CREATE INDEX IF NOT EXISTS idx_messages_created ON messages(created_at);
CREATE INDEX IF NOT EXISTS idx_messages_seq ON messages(conversation_id, message_seq);
CREATE TABLE IF NOT EXISTS channel_infos (
    channel_id TEXT NOT NULL,
    channel_type INTEGER NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    logo TEXT NOT NULL DEFAULT '',
    org_data TEXT NOT NULL DEFAULT '{}',
    updated_at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (channel_id, channel_type)
);
CREATE TABLE IF NOT EXISTS pending_revokes (
    conversation_id TEXT NOT NULL,
    message_id TEXT NOT NULL,
    revoker TEXT NOT NULL,
    PRIMARY KEY (conversation_id, message_id)
);
)sql";

struct ColumnMigration {
  const char* check;
  const char* statement;
};

// SQLite adds a `NOT NULL` column only with a non-null default, which existing rows then take:
// messages stored earlier get `local_deleted` 0.
constexpr ColumnMigration kColumnMigrations[] = {
    {"SELECT COUNT(*) FROM pragma_table_info('messages') WHERE name='payload'",
     "ALTER TABLE messages ADD COLUMN payload TEXT;"},
    {"SELECT COUNT(*) FROM pragma_table_info('messages') WHERE name='sender_name'",
     "ALTER TABLE messages ADD COLUMN sender_name TEXT;"},
    {"SELECT COUNT(*) FROM pragma_table_info('messages') WHERE name='local_deleted'",
     "ALTER TABLE messages ADD COLUMN local_deleted INTEGER NOT NULL DEFAULT 0;"},
    {"SELECT COUNT(*) FROM pragma_table_info('channel_infos') WHERE name='avatar_local_path'",
     "ALTER TABLE channel_infos ADD COLUMN avatar_local_path TEXT;"},
};

struct ConversationColumn {
  std::string_view name;
  std::string_view declaration;
};

// Saving a message can insert a conversation with only its id, last message and time, so a `NOT
// NULL` column here needs its default for that insert as well as for existing rows.
constexpr ConversationColumn kConversationColumns[] = {
    {"channel_id", "TEXT NOT NULL DEFAULT ''"},
    {"channel_type", "INTEGER NOT NULL DEFAULT 1"},
    {"last_message_content", "TEXT"},
    {"last_message_timestamp", "INTEGER"},
    {"last_message_from_uid", "TEXT"},
    {"last_message_type", "INTEGER"},
    {"unread_count", "INTEGER NOT NULL DEFAULT 0"},
};

// Indexes beyond the three of the file format, for speed only: saving a message looks up
// other rows by client number, and a page of a conversation is read in the order of this
// expression, so neither scans nor sorts the whole table. Readers that do not know them are
// unaffected.
constexpr const char* kSpeedIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_messages_client_msg_no ON messages(client_msg_no);
CREATE INDEX IF NOT EXISTS idx_messages_page ON messages(
    conversation_id, local_deleted,
    COALESCE(NULLIF(message_seq, 0), 9223372036854775807), created_at);
)sql";

// A failed check counts as an absent column.
bool column_present(sqlite::Connection& connection, const char* check) {
  Result<sqlite::Statement> statement = connection.prepare(check);
  if (!statement) return false;
  Result<bool> row = statement->step();
  // After a false answer the caller runs the `ALTER TABLE`; if the column does exist, SQLite
  // refuses the duplicate and the migration ends with that error.
  if (!row || !*row) return false;
  Result<std::int64_t> count = statement->int64(0);
  // `COUNT(*)` yields a row even when nothing matches, so the number decides, not the row.
  return count && *count > 0;
}

}  // namespace

// Despite its name it lists the columns of `conversations` alone. Only a failed prepare is an
// error: a failed step ends the list like the last row does, and a name that does not read is left
// out.
Result<std::vector<std::string>> list_table_columns(sqlite::Connection& connection) {
  Result<sqlite::Statement> statement =
      connection.prepare("SELECT name FROM pragma_table_info('conversations')");
  if (!statement) return statement.take_error();
  std::vector<std::string> names;
  for (;;) {
    Result<bool> row = statement->step();
    if (!row || !*row) break;
    Result<std::string> name = statement->text(0);
    if (name) names.push_back(std::move(name).value());
  }
  return names;
}

Status migrate_schema(sqlite::Connection& connection) {
  if (Status status = connection.exec(kCreateScript); !status) return status;

  for (const ColumnMigration& migration : kColumnMigrations) {
    if (column_present(connection, migration.check)) continue;
    if (Status status = connection.exec(migration.statement); !status) return status;
  }

  Result<std::vector<std::string>> present = list_table_columns(connection);
  if (!present) return present.take_error();
  for (const ConversationColumn& column : kConversationColumns) {
    if (std::find(present->begin(), present->end(), column.name) != present->end()) continue;
    // A column name cannot be a bound parameter, so the text is joined from the constants above,
    // for example `ALTER TABLE conversations ADD COLUMN unread_count INTEGER NOT NULL DEFAULT 0;`.
    const std::string statement = "ALTER TABLE conversations ADD COLUMN " +
                                  std::string(column.name) + " " + std::string(column.declaration) +
                                  ";";
    if (Status status = connection.exec(statement.c_str()); !status) return status;
  }

  // This must come last: `idx_messages_page` uses `local_deleted`, which an older table gains only
  // in the first loop. Its expression leaves a `message_seq` of 7 as 7 but turns 0 or NULL into
  // the largest 64-bit integer, placing unnumbered messages after numbered ones. A query must use
  // the same expression for SQLite to match it to the index.
  return connection.exec(kSpeedIndexes);
}

}  // namespace varnik::db
