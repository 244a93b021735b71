// Conversation summaries and channel information on a real chat.db.

#include <gtest/gtest.h>

#include "db/chat_store.hpp"
#include "db_test_support.hpp"

namespace varnik::db {
namespace {

using testing::message;
using Rows = std::vector<std::vector<std::string>>;

// Exercises the store's conversation and channel-info calls on a database file in a temporary
// folder. Two builders make complete records that a test alters where it needs to; the same values
// then serve as the expected rows. The fixture holds the store and a second raw connection to the
// same file. Tests write through the store and read back through it, or through raw SQL where the
// list would hide a row. The raw connection also plants triggers and unreadable values, after the
// rows they are to affect have been saved.
SaveConversationInput conversation(std::string id, std::int64_t updated_at) {
  SaveConversationInput c;
  // Must run before `id` is moved from on the next line. Dropping two characters turns "1_a" into
  // "a"; an id shorter than two characters would throw.
  c.channel_id = id.substr(2);
  c.id = std::move(id);
  c.channel_type = 1;
  c.last_message_id = "m1";
  c.last_message_seq = 5;
  c.last_message_content = "hi";
  c.last_message_timestamp = updated_at;
  c.last_message_from_uid = "u1";
  c.last_message_type = 1;
  c.unread_count = 2;
  c.updated_at = updated_at;
  return c;
}

// The braces fill the record by position, so the order here must follow the struct's fields. The
// logo and payload are fixed, which leaves title and time as what a resave changes.
SaveChannelInfoInput channel(std::string id, std::int32_t type, std::string title,
                             std::int64_t updated_at) {
  return SaveChannelInfoInput{std::move(id), type, std::move(title), "logo", "{}", updated_at};
}

class Conversations : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_chat_db(dir.path());
    ASSERT_TRUE(opened) << opened.error();
    store = std::move(opened).value();
    raw = std::make_unique<testing::RawDb>(dir.path() / "chat.db");
  }
  // A failed read is reported without ending the test and gives an empty list, as ASSERT cannot be
  // used in a function that returns a value. Tests that expect a failure call the store directly.
  std::vector<ConversationRow> all() {
    auto rows = store->get_all_conversations();
    EXPECT_TRUE(rows) << rows.error();
    return rows ? *rows : std::vector<ConversationRow>();
  }

  // Declared first so that it is destroyed last: both connections are released before the folder
  // is removed.
  testing::TempDir dir;
  std::shared_ptr<ChatStore> store;
  std::unique_ptr<testing::RawDb> raw;
};

TEST_F(Conversations, SaveReplacesEveryColumnWithoutATimeCheck) {
  EXPECT_TRUE(all().empty());
  ASSERT_TRUE(store->save_conversation(conversation("1_a", 200)));
  auto older = conversation("1_a", 100);
  // An empty optional has to overwrite the stored "hi" and 5, not leave them standing.
  older.last_message_content = std::nullopt;
  older.last_message_seq = std::nullopt;
  ASSERT_TRUE(store->save_conversation(older));
  EXPECT_EQ(all(), std::vector<ConversationRow>{older});
}

TEST_F(Conversations, ListIsNewestFirstAndLeavesOutUnfilledRows) {
  // Saving a message makes a conversation row with an empty channel id. At time 500 it would head
  // the list if it were not left out.
  ASSERT_TRUE(store->save_message(message("m1", "1_hidden", 500)));
  auto blank = conversation("1_blank", 400);
  blank.channel_id = "";
  ASSERT_TRUE(store->save_conversation(blank));
  ASSERT_TRUE(store->save_conversation(conversation("1_a", 100)));
  ASSERT_TRUE(store->save_conversation(conversation("1_b", 300)));
  std::vector<std::string> ids;
  for (const auto& row : all()) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1_b", "1_a"}));

  // Filling the message writer's row makes it appear.
  ASSERT_TRUE(store->save_conversation(conversation("1_hidden", 50)));
  // The save put time 50 over the row's 500, so it now sorts behind 1_b (300) and 1_a (100).
  EXPECT_EQ(all().back().id, "1_hidden");
}

TEST_F(Conversations, DeletingMessagesClearsTheLastMessageOnly) {
  ASSERT_TRUE(store->save_conversation(conversation("1_a", 100)));
  // older than the summary's last message (sequence 5): the summary stays as it was saved
  ASSERT_TRUE(store->save_message(message("a1", "1_a", 50, 1)));
  ASSERT_TRUE(store->save_message(message("a2", "1_a", 60, 2)));
  // This only marks a2 as deleted; the row stays until the conversation's messages are removed
  // below.
  ASSERT_TRUE(store->delete_message("a2", ""));
  // Also makes an unfilled row for 1_b, which the list leaves out, so one summary is expected at
  // the end.
  ASSERT_TRUE(store->save_message(message("b1", "1_b", 50)));

  ASSERT_TRUE(store->delete_messages_by_conversation("1_a"));
  // A conversation that does not exist is no error.
  ASSERT_TRUE(store->delete_messages_by_conversation("1_none"));
  EXPECT_EQ(raw->rows("SELECT id FROM messages"), (Rows{{"b1"}}));
  auto expected = conversation("1_a", 100);
  // The six last-message fields become null; the channel, the unread count of 2 and the update
  // time of 100 stay.
  expected.last_message_id = expected.last_message_content = expected.last_message_from_uid =
      std::nullopt;
  expected.last_message_seq = expected.last_message_timestamp = std::nullopt;
  expected.last_message_type = std::nullopt;
  EXPECT_EQ(all(), std::vector<ConversationRow>{expected});
}

TEST_F(Conversations, DeletingTheConversationKeepsItsChannelInfo) {
  ASSERT_TRUE(store->delete_conversation("1_none"));
  ASSERT_TRUE(store->save_conversation(conversation("1_a", 100)));
  ASSERT_TRUE(store->save_channel_info(channel("a", 1, "A", 1)));
  ASSERT_TRUE(store->save_message(message("a1", "1_a", 50)));
  ASSERT_TRUE(store->save_message(message("b1", "1_b", 50)));
  ASSERT_TRUE(store->delete_conversation("1_a"));
  EXPECT_EQ(raw->rows("SELECT id FROM messages"), (Rows{{"b1"}}));
  // Read with raw SQL because the row that b1's save made has no channel id and would not be
  // listed.
  EXPECT_EQ(raw->rows("SELECT id FROM conversations"), (Rows{{"1_b"}}));
  EXPECT_EQ(store->get_all_channel_infos()->size(), 1u);
}

TEST_F(Conversations, FailingDeletesAreRolledBack) {
  ASSERT_TRUE(store->save_conversation(conversation("1_a", 100)));
  ASSERT_TRUE(store->save_message(message("a1", "1_a", 50)));
  // Planted after the saves, since a save that updates the conversation row would be refused too.
  // The two triggers hit the conversation step of each delete, so a1 survives only if the message
  // step is undone with it.
  raw->exec(
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON conversations "
      "BEGIN SELECT RAISE(ABORT, 'delete refused'); END;"
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON conversations "
      "BEGIN SELECT RAISE(ABORT, 'update refused'); END;");
  Status deleted = store->delete_conversation("1_a");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "delete refused");
  Status emptied = store->delete_messages_by_conversation("1_a");
  ASSERT_FALSE(emptied);
  EXPECT_EQ(emptied.error(), "update refused");
  EXPECT_EQ(raw->rows("SELECT id FROM messages"), (Rows{{"a1"}}));
  EXPECT_EQ(all().size(), 1u);
}

TEST_F(Conversations, ChannelInfosAndAvatarPaths) {
  EXPECT_TRUE(store->get_all_channel_infos()->empty());
  // Recording an avatar before the channel exists records nothing.
  ASSERT_TRUE(store->set_avatar_local_path("a", 1, "/avatars/a.png"));
  // The outer result says the read worked, the inner optional that there is no path. An unknown
  // channel and a known one without a path read alike.
  EXPECT_EQ(*store->get_avatar_local_path("a", 1), std::nullopt);

  ASSERT_TRUE(store->save_channel_info(channel("a", 1, "A", 10)));
  // Same id, other type: a separate channel, because id and type together form the key.
  ASSERT_TRUE(store->save_channel_info(channel("a", 2, "A group", 10)));
  EXPECT_EQ(*store->get_avatar_local_path("a", 1), std::nullopt);
  ASSERT_TRUE(store->set_avatar_local_path("a", 1, "/avatars/a.png"));
  // An empty path is stored as such and reads back as "", not as none.
  ASSERT_TRUE(store->set_avatar_local_path("a", 2, ""));
  // The older time 5 does not stop the new title, and the avatar path set above survives the
  // resave.
  ASSERT_TRUE(store->save_channel_info(channel("a", 1, "A renamed", 5)));

  EXPECT_EQ(*store->get_avatar_local_path("a", 1), "/avatars/a.png");
  EXPECT_EQ(*store->get_avatar_local_path("a", 2), "");
  EXPECT_EQ(*store->get_avatar_local_path("b", 1), std::nullopt);
  // Sorted here so that the test does not depend on the order of the list; the type is enough to
  // tell the two apart.
  auto infos = *store->get_all_channel_infos();
  std::sort(infos.begin(), infos.end(),
            [](const auto& x, const auto& y) { return x.channel_type < y.channel_type; });
  EXPECT_EQ(infos, (std::vector<ChannelInfoRow>{channel("a", 1, "A renamed", 5),
                                                channel("a", 2, "A group", 10)}));
}

TEST_F(Conversations, AStoredValueThatDoesNotReadFailsTheWholeList) {
  ASSERT_TRUE(store->save_conversation(conversation("1_a", 100)));
  ASSERT_TRUE(store->save_conversation(conversation("1_b", 200)));
  // SQLite keeps text that is no number even in an integer column. Row 1_b is still readable, yet
  // the call returns an error instead of a shorter list.
  raw->exec("UPDATE conversations SET unread_count = 'many' WHERE id = '1_a'");
  auto rows = store->get_all_conversations();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "Invalid column type Text at index: 9, name: unread_count");
  ASSERT_TRUE(store->save_channel_info(channel("a", 1, "A", 10)));
  // Fits SQLite's 64-bit integers but not the 32-bit field, whose maximum is 2147483647. Column
  // indexes in these errors count from 0.
  raw->exec("UPDATE channel_infos SET channel_type = 3000000000");
  auto infos = store->get_all_channel_infos();
  ASSERT_FALSE(infos);
  EXPECT_EQ(infos.error(), "Integer 3000000000 out of range at index 1, name: channel_type");
}

}  // namespace
}  // namespace varnik::db
