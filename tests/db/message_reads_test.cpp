// Message reads and the media columns on a real chat.db: paging order (sequence numbers,
// none and 0), soft deletion, gap finding, media paths and the eviction's rows.

#include <gtest/gtest.h>

#include "db/chat_store.hpp"
#include "db_test_support.hpp"

namespace varnik::db {
namespace {

using testing::message;

// Exercises the store's message reads on a database file in a temporary folder: pages, the first
// gap and highest sequence number, media paths, and the rows used for evicting cached images.
// Tests save messages through the fixture, often out of order, and compare what the store returns.
// Pages are reduced to their ids, so order and membership are checked together. Where a test needs
// a value the store would not write, or a query plan, it opens a raw connection to the same file.
class MessageReads : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_chat_db(dir.path());
    ASSERT_TRUE(opened) << opened.error();
    store = std::move(opened).value();
  }
  // A failed assertion leaves this helper only; the calling test is marked as failed but runs on.
  void save(const SaveMessageInput& m) { ASSERT_TRUE(store->save_message(m)); }
  // Keeps the store's order, so a wrong order fails the comparison. A failed read is reported and
  // gives an empty page.
  std::vector<std::string> page(const std::string& conversation, std::int64_t limit,
                                std::int64_t offset) {
    auto rows = store->get_messages(conversation, limit, offset);
    EXPECT_TRUE(rows) << rows.error();
    std::vector<std::string> out;
    if (rows) {
      for (const MessageRow& row : *rows) out.push_back(row.id);
    }
    return out;
  }
  // Both ends are included: 71 to 120 gives 50 ids.
  static std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("m" + std::to_string(i));
    return out;
  }

  // Declared before the store so that the folder is removed after the store has been released.
  testing::TempDir dir;
  std::shared_ptr<ChatStore> store;
};

TEST_F(MessageReads, PagesCountBackFromTheNewestAndComeOldestFirst) {
  // Saved out of order, with creation times that disagree with the numbers.
  for (int i = 120; i >= 1; --i) save(message("m" + std::to_string(i), "1_a", 1000 - i, i));
  // Its number is higher than any in 1_a, so it would lead the first page if conversations were
  // mixed.
  save(message("other", "1_b", 5, 500));
  // The offset skips from the newest end: 50/50 passes over m120 to m71 and returns m21 to m70,
  // oldest first. A page past the end is short or empty. A limit of -1 means no limit, so offset
  // 110 leaves m1 to m10; an offset of -3 counts as 0.
  struct Case {
    std::int64_t limit, offset;
    std::vector<std::string> ids;
  } cases[] = {
      {50, 0, numbered(71, 120)}, {50, 50, numbered(21, 70)},
      {50, 100, numbered(1, 20)}, {50, 120, {}},
      {-1, 110, numbered(1, 10)}, {5, -3, numbered(116, 120)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page("1_a", c.limit, c.offset), c.ids) << c.limit << "/" << c.offset;
  }
}

TEST_F(MessageReads, UnnumberedMessagesSortNewestByTime) {
  save(message("s1", "1_a", 500, 1));
  save(message("s2", "1_a", 10, 2));
  // One pending message has number 0 and the other none. Both rank above every real number, and
  // between themselves the creation time decides, 200 before 300.
  save(message("pending-late", "1_a", 300, 0, 0));
  save(message("pending-early", "1_a", 200, std::nullopt, 0));
  // s1 comes before s2 although its time is 500 against 10: between numbered messages the number
  // decides.
  EXPECT_EQ(page("1_a", 10, 0),
            (std::vector<std::string>{"s1", "s2", "pending-early", "pending-late"}));
  EXPECT_EQ(page("1_a", 2, 0), (std::vector<std::string>{"pending-early", "pending-late"}));
  EXPECT_EQ(page("1_a", 2, 2), (std::vector<std::string>{"s1", "s2"}));
}

TEST_F(MessageReads, SoftDeletedMessagesNeitherShowNorShiftPages) {
  for (int i = 1; i <= 6; ++i) save(message("m" + std::to_string(i), "1_a", i, i));
  ASSERT_TRUE(store->delete_message("m5", ""));
  // The limit counts visible messages, so m4 fills the place of m5, and the next page starts at m3
  // without repeating or skipping one.
  EXPECT_EQ(page("1_a", 2, 0), (std::vector<std::string>{"m4", "m6"}));
  EXPECT_EQ(page("1_a", 2, 2), (std::vector<std::string>{"m2", "m3"}));
  auto gap = store->get_first_gap_seq("1_a");
  ASSERT_TRUE(gap);
  // The run 1 to 6 is unbroken, so its end is returned. If the deleted row were ignored, the
  // answer would be 4.
  EXPECT_EQ(*gap, 6);  // m5 still counts as stored
  auto media = store->get_media_paths({"m5"});
  ASSERT_TRUE(media);
  // Media paths are looked up by id whether or not the message is deleted; the entry comes back
  // although no path was set.
  EXPECT_EQ(media->size(), 1u);
}

TEST_F(MessageReads, RowsCarryEveryColumn) {
  auto m = message("m1", "1_a", 100, 3, 0);
  m.sender_name = "Ann";
  m.image_url = "https://x/i.png";
  m.payload = "{}";
  m.client_msg_no = "c1";
  m.msg_type = "image";
  save(m);
  auto rows = store->get_messages("1_a", 1, 0);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  // Filled by position in the order of the row's fields. The three empty optionals are the media
  // columns, which this message never set.
  const MessageRow expected{
      "m1",         "1_a",        "u1",         "Ann", "hello", "image", "https://x/i.png",
      std::nullopt, std::nullopt, std::nullopt, 100,   "c1",    3,       0,
      "{}"};
  EXPECT_EQ((*rows)[0], expected);
}

TEST_F(MessageReads, AStoredValueOfTheWrongClassFailsThePage) {
  save(message("m1", "1_a", 100, 1));
  testing::RawDb raw(dir.path() / "chat.db");
  // A null sender name is allowed, so the error has to come from the status.
  raw.exec("UPDATE messages SET status = 'sent', sender_name = NULL");
  auto rows = store->get_messages("1_a", 10, 0);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "Invalid column type Text at index: 13, name: status");
  // This is 2 to the power of 32: cut down to 32 bits it would become 0, a valid status, so the
  // range check must refuse it.
  raw.exec("UPDATE messages SET status = 4294967296");
  rows = store->get_messages("1_a", 10, 0);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "Integer 4294967296 out of range at index 13, name: status");
}

TEST_F(MessageReads, FirstGap) {
  // The result is the last number before the first hole: 1, 2, 3, 7, 8 gives 3. The run starts at
  // the lowest stored number, not at 1, and without a hole its end is returned, so 5, 6, 7 gives
  // 7. Missing, zero and negative numbers are ignored; if nothing else is stored, there is no
  // result.
  struct Case {
    std::vector<std::optional<std::int64_t>> seqs;
    std::optional<std::int64_t> gap;
  } cases[] = {
      {{1, 2, 3, 7, 8}, 3}, {{5, 6, 7}, 7},  {{std::nullopt, 0}, std::nullopt},
      {{}, std::nullopt},   {{0, -1, 4}, 4},
  };
  int conversation = 0;
  for (const Case& c : cases) {
    // A conversation per case keeps the rows of earlier cases out of the answer. Message ids carry
    // the same prefix because they must be unique in the whole table.
    const std::string id = "1_c" + std::to_string(++conversation);
    int n = 0;
    for (const auto& seq : c.seqs) save(message(id + "-" + std::to_string(++n), id, 1, seq));
    auto gap = store->get_first_gap_seq(id);
    ASSERT_TRUE(gap) << gap.error();
    EXPECT_EQ(*gap, c.gap) << id;
  }
}

TEST_F(MessageReads, LastMessageSeqIsTheHighestKnownForTheConversation) {
  const auto last = [&] { return *store->get_last_message_seq("1_a"); };
  EXPECT_EQ(last(), std::nullopt);
  save(message("m1", "1_a", 1, 11));
  EXPECT_EQ(last(), 11);
  // the user's send, refused: the conversation's last message has no number
  auto refused = message("c1", "1_a", 2, std::nullopt, 2);
  refused.client_msg_no = "c1";
  save(refused);
  // The refused send is now the conversation's last message and has no number, so 11 has to come
  // from the stored messages.
  EXPECT_EQ(last(), 11);
  save(message("m0", "1_a", 0, 5));
  save(message("other", "1_b", 3, 99));
  // Neither a lower number saved later nor the 99 of another conversation changes the answer.
  EXPECT_EQ(last(), 11);
  // the service's list names a later last message than any stored
  SaveConversationInput listed{"1_a", "a", 1, "m20", 20, std::nullopt, 4, "u1", 1, 0, 4};
  ASSERT_TRUE(store->save_conversation(listed));
  EXPECT_EQ(last(), 20);
  // With no number in the summary, the answer falls back to the highest stored message, 11.
  listed.last_message_seq = std::nullopt;
  ASSERT_TRUE(store->save_conversation(listed));
  EXPECT_EQ(last(), 11);
  ASSERT_TRUE(store->delete_messages_by_conversation("1_a"));
  // Deleting the messages also clears the summary's last number, so neither source has one left.
  EXPECT_EQ(last(), std::nullopt);
}

TEST_F(MessageReads, MediaPathsAndTheirColumns) {
  save(message("m1", "1_a", 1));
  save(message("m2", "1_a", 2));
  auto none = store->get_media_paths({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  ASSERT_TRUE(store->set_message_media_paths("m1", "/full/a", "/thumb/a", "done"));
  ASSERT_TRUE(store->set_message_media_status("m2", "downloading"));
  // An unknown id succeeds but creates no row, as the lookup below shows.
  ASSERT_TRUE(store->set_message_media_status("missing", "failed"));
  // The repeated m1 gives one entry and the unknown id gives none, so the result can be shorter
  // than the request.
  auto entries = store->get_media_paths({"m1", "m2", "m1", "missing"});
  ASSERT_TRUE(entries) << entries.error();
  std::sort(entries->begin(), entries->end(),
            [](const MediaPathEntry& a, const MediaPathEntry& b) { return a.id < b.id; });
  EXPECT_EQ(*entries,
            (std::vector<MediaPathEntry>{{"m1", "/full/a", "/thumb/a", "done"},
                                         {"m2", std::nullopt, std::nullopt, "downloading"}}));
}

TEST_F(MessageReads, CachedImagePathsNeedBothFilesOnDisk) {
  const auto full = dir.path() / "full.jpg";
  const auto thumb = dir.path() / "thumb.jpg";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // store looks for it.
  std::ofstream(full) << "f";
  std::ofstream(thumb) << "t";
  save(message("m1", "1_a", 1));
  save(message("m2", "1_a", 1));
  EXPECT_FALSE(store->get_cached_image_paths("m1"));  // no paths
  EXPECT_FALSE(store->get_cached_image_paths("missing"));
  ASSERT_TRUE(store->set_message_media_paths("m1", full.string(), thumb.string(), "done"));
  ASSERT_TRUE(store->set_message_media_paths("m2", full.string(), "", "done"));
  EXPECT_EQ(store->get_cached_image_paths("m1"), (CachedImagePaths{full.string(), thumb.string()}));
  EXPECT_FALSE(store->get_cached_image_paths("m2"));  // empty thumbnail path
  // The row still names both paths; the lookup checks the disk at each call, so a file removed
  // behind the store's back turns a hit into a miss.
  std::filesystem::remove(thumb);
  EXPECT_FALSE(store->get_cached_image_paths("m1"));
}

TEST_F(MessageReads, EvictionRowsAndMarks) {
  auto image = [&](const char* id, std::int64_t created_at, const char* type = "image") {
    auto m = message(id, "1_a", created_at);
    m.msg_type = type;
    save(m);
  };
  image("new", 30);
  image("old", 10);
  image("shared", 20);
  // Older than the listed images and with finished paths, so its type alone keeps it out of the
  // list.
  image("text", 5, "text");
  image("pending", 1);
  ASSERT_TRUE(store->set_message_media_paths("new", "/f/new", "/t/new", "done"));
  // "old" and "shared" point to the same files, so the list has a row for each message, not for
  // each file.
  ASSERT_TRUE(store->set_message_media_paths("old", "/f/same", "/t/same", "done"));
  ASSERT_TRUE(store->set_message_media_paths("shared", "/f/same", "/t/same", "done"));
  ASSERT_TRUE(store->set_message_media_paths("text", "/f/text", "/t/text", "done"));
  ASSERT_TRUE(store->set_message_media_status("pending", "downloading"));

  auto rows = store->list_cached_images();
  ASSERT_TRUE(rows) << rows.error();
  // Oldest first, the order of creation and not of saving. "pending" has no paths and is left out
  // despite its time of 1.
  EXPECT_EQ(*rows,
            (std::vector<CachedImageRow>{
                {"/f/same", "/t/same", 10}, {"/f/same", "/t/same", 20}, {"/f/new", "/t/new", 30}}));
  // Marks by the full image's path, so both messages that share the file lose their paths in one
  // call.
  ASSERT_TRUE(store->mark_image_evicted("/f/same"));
  rows = store->list_cached_images();
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<CachedImageRow>{{"/f/new", "/t/new", 30}}));
  auto marked = store->get_media_paths({"old", "shared"});
  ASSERT_TRUE(marked);
  for (const MediaPathEntry& entry : *marked) {
    EXPECT_EQ(entry, (MediaPathEntry{entry.id, std::nullopt, std::nullopt, "evicted"}));
  }
}

TEST_F(MessageReads, PageQueryUsesAnIndexInsteadOfSorting) {
  testing::RawDb raw(dir.path() / "chat.db");
  // None and 0 become the largest 64-bit integer, which puts unnumbered messages at the newest
  // end. SQLite uses an index on an expression only when the query has the same expression, so a
  // change to this ordering must be made in the index too.
  const auto plan = raw.rows(
      "EXPLAIN QUERY PLAN SELECT id FROM messages WHERE conversation_id = '1_a' AND "
      "local_deleted = 0 ORDER BY COALESCE(NULLIF(message_seq, 0), 9223372036854775807) DESC, "
      "created_at DESC LIMIT 50 OFFSET 0");
  std::string text;
  // The last column of each plan row is its readable description.
  for (const auto& row : plan) text += row.back() + "\n";
  EXPECT_NE(text.find("idx_messages_page"), std::string::npos) << text;
  // SQLite reports a temporary B-tree when it has to sort the rows itself, which would mean
  // reading the whole conversation for one page.
  EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << text;
}

}  // namespace
}  // namespace varnik::db
