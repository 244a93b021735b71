// Opening chat.db: the schema of a new file, the migrations of older files made by the
// sqlite3 tool, and the failures of an open.

#include <gtest/gtest.h>

#include "db/chat_store.hpp"
#include "db_test_support.hpp"

namespace varnik::db {
namespace {

using testing::RawDb;
using testing::TempDir;
using Names = std::vector<std::string>;

// Opens chat.db in a temporary folder and checks what `open_chat_db` leaves on disk, mostly
// through a separate raw connection rather than the store under test. Older files are first built
// with the sqlite3 tool, then opened so that the missing tables and columns are added, and their
// old rows are read back. The column lists give the order in a new file. A migrated table can
// differ, because SQLite appends an added column at the end.
const Names kConversationColumns = {"id",
                                    "last_message_id",
                                    "last_message_seq",
                                    "updated_at",
                                    "channel_id",
                                    "channel_type",
                                    "last_message_content",
                                    "last_message_timestamp",
                                    "last_message_from_uid",
                                    "last_message_type",
                                    "unread_count"};
const Names kMessageColumns = {"id",           "conversation_id", "sender_id",     "content",
                               "type",         "image_url",       "local_path",    "thumb_path",
                               "media_status", "created_at",      "client_msg_no", "message_seq",
                               "status",       "payload",         "local_deleted", "sender_name"};
// Also holds for the migrated table below: `avatar_local_path` is the one column added there, and
// it is last either way.
const Names kChannelColumns = {"channel_id", "channel_type",     "title", "logo", "org_data",
                               "updated_at", "avatar_local_path"};

TEST(Schema, NewFileHasTheColumnsInOrderAndTheIndexes) {
  TempDir dir;
  auto store = open_chat_db(dir.path());
  ASSERT_TRUE(store) << store.error();

  RawDb raw(dir.path() / "chat.db");
  EXPECT_EQ(raw.columns("conversations"), kConversationColumns);
  EXPECT_EQ(raw.columns("messages"), kMessageColumns);
  EXPECT_EQ(raw.columns("channel_infos"), kChannelColumns);
  // WAL mode is recorded in the database file, so this second connection sees what the store's
  // connection set.
  EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
  // Indexes that SQLite makes itself for a primary key have no SQL text, so the NULL test leaves
  // just those created by a statement.
  const auto indexes = raw.rows(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'messages' "
      "AND sql IS NOT NULL ORDER BY name");
  Names names;
  for (const auto& row : indexes) names.push_back(row[0]);
  // Checks presence only, so further indexes on the table don't break the test.
  for (const char* required : {"idx_messages_conv", "idx_messages_created", "idx_messages_seq"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required;
  }
  // The primary key of channel_infos is the pair.
  EXPECT_EQ(raw.value("SELECT group_concat(name) FROM pragma_table_info('channel_infos') "
                      "WHERE pk > 0 ORDER BY pk"),
            "channel_id,channel_type");
}

TEST(Schema, ReopeningAnUpToDateFileChangesNothing) {
  TempDir dir;
  ASSERT_TRUE(open_chat_db(dir.path()));
  std::string version;
  {
    RawDb raw(dir.path() / "chat.db");
    // SQLite raises this number whenever the schema changes, so an equal value after the second
    // open means that no table, column or index was touched, even if the columns look the same.
    version = raw.value("PRAGMA schema_version");
  }
  ASSERT_TRUE(open_chat_db(dir.path()));
  RawDb raw(dir.path() / "chat.db");
  EXPECT_EQ(raw.value("PRAGMA schema_version"), version);
}

TEST(Schema, OldConversationsTableGetsOnlyTheMissingColumnsInListOrder) {
  TempDir dir;
  // Six of the eleven columns exist, with `unread_count` already in sixth place. The row is
  // inserted before the open so that the migration has data to keep.
  testing::sqlite3_tool(dir.path() / "chat.db", R"sql(
CREATE TABLE conversations (id TEXT PRIMARY KEY, last_message_id TEXT, last_message_seq INTEGER,
  updated_at INTEGER NOT NULL DEFAULT 0, channel_id TEXT NOT NULL DEFAULT '',
  unread_count INTEGER NOT NULL DEFAULT 0);
INSERT INTO conversations (id, channel_id, unread_count, updated_at) VALUES ('1_a', 'a', 3, 7);
)sql");
  auto store = open_chat_db(dir.path());
  ASSERT_TRUE(store) << store.error();
  RawDb raw(dir.path() / "chat.db");
  // The old six keep their places and the five missing ones follow, so `unread_count` comes before
  // `channel_type`, unlike in kConversationColumns.
  EXPECT_EQ(raw.columns("conversations"),
            (Names{"id", "last_message_id", "last_message_seq", "updated_at", "channel_id",
                   "unread_count", "channel_type", "last_message_content", "last_message_timestamp",
                   "last_message_from_uid", "last_message_type"}));
  auto rows = (*store)->get_all_conversations();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  // The old row had no `channel_type`, so the 1 is filled in by the migration, while the unread
  // count of 3 is the value inserted above. The added content column has no value and reads as
  // empty.
  EXPECT_EQ((*rows)[0].channel_type, 1);
  EXPECT_EQ((*rows)[0].unread_count, 3);
  EXPECT_FALSE((*rows)[0].last_message_content);
}

TEST(Schema, OldMessagesTableGetsPayloadSenderNameAndLocalDeleted) {
  TempDir dir;
  // This file lacks three columns in `messages`, one in `channel_infos`, and the whole
  // `conversations` table, so one open has to both alter and create.
  testing::sqlite3_tool(dir.path() / "chat.db", R"sql(
CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL,
  sender_id TEXT NOT NULL, content TEXT NOT NULL DEFAULT '', type TEXT NOT NULL DEFAULT 'text',
  image_url TEXT, local_path TEXT, thumb_path TEXT, media_status TEXT,
  created_at INTEGER NOT NULL, client_msg_no TEXT, message_seq INTEGER,
  status INTEGER NOT NULL DEFAULT 1);
INSERT INTO messages (id, conversation_id, sender_id, created_at, message_seq)
  VALUES ('m1', '1_a', 'u1', 100, 5);
CREATE TABLE channel_infos (channel_id TEXT NOT NULL, channel_type INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '', logo TEXT NOT NULL DEFAULT '',
  org_data TEXT NOT NULL DEFAULT '{}', updated_at INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (channel_id, channel_type));
INSERT INTO channel_infos (channel_id, channel_type, title) VALUES ('a', 1, 'A');
)sql");
  auto store = open_chat_db(dir.path());
  ASSERT_TRUE(store) << store.error();
  RawDb raw(dir.path() / "chat.db");
  EXPECT_EQ(raw.columns("messages"),
            (Names{"id", "conversation_id", "sender_id", "content", "type", "image_url",
                   "local_path", "thumb_path", "media_status", "created_at", "client_msg_no",
                   "message_seq", "status", "payload", "sender_name", "local_deleted"}));
  EXPECT_EQ(raw.columns("channel_infos"), kChannelColumns);
  // Nothing was there to alter, so the table is created whole and has the order of a new file.
  EXPECT_EQ(raw.columns("conversations"), kConversationColumns);

  auto page = (*store)->get_messages("1_a", 10, 0);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->size(), 1u);
  EXPECT_FALSE((*page)[0].payload);
  // The old row gets 0 rather than NULL. It is read through the raw connection, which returns
  // values as text.
  EXPECT_EQ(raw.value("SELECT local_deleted FROM messages WHERE id = 'm1'"), "0");
  auto infos = (*store)->get_all_channel_infos();
  ASSERT_TRUE(infos) << infos.error();
  ASSERT_EQ(infos->size(), 1u);
  EXPECT_EQ((*infos)[0].title, "A");

  // a revoke that comes before its message waits in the old file too
  EXPECT_EQ(raw.columns("pending_revokes"), (Names{"conversation_id", "message_id", "revoker"}));
  // No message m2 is stored yet, and the revoke must still succeed so that it can be applied on a
  // later save.
  ASSERT_TRUE((*store)->revoke_message("1_a", "m2", "u2"));
  auto later = testing::message("m2", "1_a", 101, 6);
  later.payload = R"({"type":1,"content":"hi"})";
  ASSERT_TRUE((*store)->save_message(later));
  // The payload passed to the save has no `_revoker`, so "u2" can only come from the revoke that
  // was waiting.
  EXPECT_EQ(raw.value("SELECT json_extract(payload, '$._revoker') FROM messages WHERE id = 'm2'"),
            "u2");
}

TEST(Schema, OpenFailures) {
  {
    SCOPED_TRACE("a folder where the file should be");
    TempDir dir;
    // The path exists but is a directory, which SQLite can't open as a database file.
    std::filesystem::create_directory(dir.path() / "chat.db");
    auto store = open_chat_db(dir.path());
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "Failed to open SQLite at " + (dir.path() / "chat.db").string());
  }
  // (A file that is not a database is moved aside for a new one: user_data_test.cpp.)
  {
    SCOPED_TRACE("a user folder that does not exist");
    TempDir dir;
    // SQLite can create a missing file but not its parent folder, and the open doesn't create that
    // folder either: it reports the full path it tried.
    auto store = open_chat_db(dir.path() / "missing");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(),
              "Failed to open SQLite at " + (dir.path() / "missing" / "chat.db").string());
  }
  {
    SCOPED_TRACE("a failing migration ends the open with SQLite's message");
    TempDir dir;
    // A view named like a table: the creation script leaves it, the ALTER cannot change it.
    testing::sqlite3_tool(dir.path() / "chat.db",
                          "CREATE VIEW channel_infos AS SELECT 1 AS channel_id;");
    auto store = open_chat_db(dir.path());
    ASSERT_FALSE(store);
    // Here the text is SQLite's own, without the "Failed to open SQLite at" prefix of the two
    // cases above, because the file did open and a later statement failed.
    EXPECT_EQ(store.error(), "Cannot add a column to a view");
  }
}

}  // namespace
}  // namespace varnik::db
