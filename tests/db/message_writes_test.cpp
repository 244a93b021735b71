// Message writes on a real chat.db: the save with its client-number rule and conversation
// advance, the acknowledged send, soft deletion, stale marking and the game clean-up, and a
// failing save rolled back whole.

#include <gtest/gtest.h>

#include <limits>

#include "db/chat_store.hpp"
#include "db/clock.hpp"
#include "db_test_support.hpp"

namespace varnik::db {
namespace {

using testing::message;
using Rows = std::vector<std::vector<std::string>>;

class MessageWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_chat_db(dir.path());
    ASSERT_TRUE(opened) << opened.error();
    store = std::move(opened).value();
    raw = std::make_unique<testing::RawDb>(dir.path() / "chat.db");
  }
  void save(const SaveMessageInput& m) {
    Status status = store->save_message(m);
    ASSERT_TRUE(status) << status.error();
  }
  std::string cell(const std::string& column, const std::string& id) {
    return raw->value("SELECT " + column + " FROM messages WHERE id = '" + id + "'");
  }
  std::string conversation(const std::string& columns, const std::string& id) {
    Rows rows = raw->rows("SELECT " + columns + " FROM conversations WHERE id = '" + id + "'");
    if (rows.empty()) return "<no row>";
    std::string out;
    for (std::size_t i = 0; i < rows[0].size(); ++i) out += (i == 0 ? "" : "|") + rows[0][i];
    return out;
  }
  Rows ids() { return raw->rows("SELECT id FROM messages ORDER BY id"); }

  testing::TempDir dir;
  std::shared_ptr<ChatStore> store;
  std::unique_ptr<testing::RawDb> raw;
};

TEST_F(MessageWrites, ServerCopyReplacesTheClientCopy) {
  auto sending = message("c1", "1_a", 100, std::nullopt, 0);
  sending.client_msg_no = "c1";
  save(sending);
  auto sent = message("s1", "1_a", 100, 7, 1);
  sent.client_msg_no = "c1";
  save(sent);
  EXPECT_EQ(ids(), (Rows{{"s1"}}));
  EXPECT_EQ(conversation("last_message_id, last_message_seq, updated_at", "1_a"), "s1|7|100");

  // A record without a client number removes nothing.
  save(message("x1", "1_b", 100));
  EXPECT_EQ(ids(), (Rows{{"s1"}, {"x1"}}));
}

TEST_F(MessageWrites, ResaveKeepsOrReplacesColumnsByTheirRule) {
  auto first = message("m1", "1_a", 100, 42, 0);
  first.client_msg_no = "c1";
  first.local_path = "/l";
  first.thumb_path = "/t";
  first.media_status = "done";
  first.sender_name = "Ann";
  first.payload = "{\"a\":1}";
  save(first);
  ASSERT_TRUE(store->delete_message("m1", "none"));

  auto second = message("m1", "1_b", 200, std::nullopt, 2);
  second.sender_id = "u2";
  second.content = "edited";
  second.msg_type = "image";
  second.client_msg_no = "c2";
  save(second);
  EXPECT_EQ(ids(), (Rows{{"m1"}}));
  EXPECT_EQ(raw->rows("SELECT conversation_id, sender_id, created_at, client_msg_no, type, "
                      "content, status, local_path, thumb_path, media_status, sender_name, "
                      "payload, message_seq, local_deleted FROM messages"),
            (Rows{{"1_a", "u1", "100", "c1", "image", "edited", "2", "/l", "/t", "done", "Ann",
                   "{\"a\":1}", "42", "1"}}));
  // The record's own conversation advances, not the stored one's.
  EXPECT_EQ(conversation("last_message_id, updated_at", "1_b"), "m1|200");

  for (const std::optional<std::int64_t> seq :
       {std::optional<std::int64_t>(), std::optional<std::int64_t>(0),
        std::optional<std::int64_t>(-5)}) {
    save(message("m1", "1_a", 100, seq));
    EXPECT_EQ(cell("message_seq", "m1"), "42");
  }
  auto media = message("m1", "1_a", 100, 43);
  media.local_path = "/l2";
  media.thumb_path = "/t2";
  media.media_status = "evicted";
  save(media);
  EXPECT_EQ(raw->rows("SELECT local_path, thumb_path, media_status, message_seq FROM messages"),
            (Rows{{"/l2", "/t2", "evicted", "43"}}));
}

TEST_F(MessageWrites, FirstSaveStoresTheSequenceNumberAsGiven) {
  save(message("zero", "1_a", 100, 0));
  save(message("none", "1_a", 100));
  save(message("neg", "1_a", 100, -5));
  EXPECT_EQ(cell("message_seq", "zero"), "0");
  EXPECT_EQ(cell("message_seq", "none"), "NULL");
  EXPECT_EQ(cell("message_seq", "neg"), "-5");
}

TEST_F(MessageWrites, WithoutSequenceNumbersTheConversationAdvancesToNewerOrEqualTimes) {
  save(message("m1", "1_a", 100));
  EXPECT_EQ(conversation("channel_id, channel_type, unread_count, last_message_id", "1_a"),
            "|1|0|m1");
  save(message("old", "1_a", 99));
  EXPECT_EQ(conversation("last_message_id, last_message_seq, updated_at", "1_a"), "m1|NULL|100");
  save(message("same", "1_a", 100, 0));
  EXPECT_EQ(conversation("last_message_id, last_message_seq, updated_at", "1_a"), "same|0|100");
  save(message("newer", "1_a", 101));
  EXPECT_EQ(conversation("last_message_id, last_message_seq, updated_at", "1_a"), "newer|NULL|101");
  auto rows = store->get_all_conversations();
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

TEST_F(MessageWrites, TheConversationAdvancesBySequenceWhereTheMessagesHaveOne) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> last_seq;
    std::int64_t last_time;
    std::optional<std::int64_t> seq;
    std::int64_t time;
    bool advances;
  };
  // A send has no sequence number yet and the device's time; a received message has both
  // from the service.
  const Case cases[] = {
      {"a newer sequence at an earlier time", 5, 200, 6, 190, true},
      {"an older sequence at a later time", 6, 200, 5, 210, false},
      {"the same sequence again", 6, 200, 6, 200, true},
      {"a send after a received message, the device's clock behind", 6, 200, std::nullopt, 180,
       true},
      {"a send numbered 0, the device's clock behind", 6, 200, 0, 180, true},
      {"a received message after a send, the device's clock ahead", std::nullopt, 220, 7, 201,
       true},
      {"a received message after a send numbered 0, the device's clock ahead", 0, 220, 7, 201,
       true},
      {"a negative sequence counts as none", 6, 200, -1, 180, true},
      {"two sends, the later one first", std::nullopt, 200, std::nullopt, 199, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string conversation_id = "1_c" + std::to_string(n++);
    save(message("last_" + conversation_id, conversation_id, c.last_time, c.last_seq));
    save(message("new_" + conversation_id, conversation_id, c.time, c.seq));
    EXPECT_EQ(conversation("last_message_id", conversation_id),
              (c.advances ? "new_" : "last_") + conversation_id);
  }
}

TEST_F(MessageWrites, ASendStaysTheLastMessageUntilANewerOneComes) {
  const auto last = [&] { return conversation("last_message_id", "1_a"); };
  const auto send = [](std::string client, std::int64_t time) {
    auto m = message(client, "1_a", time, std::nullopt, 0);
    m.client_msg_no = client;
    return m;
  };
  save(message("r10", "1_a", 300, 10));
  // the user's send, with the device's clock behind the service's
  save(send("c1", 200));
  ASSERT_EQ(last(), "c1");
  // a page of older history, alone and in a batch, and the newest message delivered again
  save(message("r9", "1_a", 290, 9));
  auto page = store->save_messages({message("r7", "1_a", 270, 7), message("r8", "1_a", 280, 8)});
  ASSERT_TRUE(page);
  save(message("r10", "1_a", 300, 10));
  EXPECT_EQ(last(), "c1");
  // the peer's answer moves it, whatever the clocks say
  save(message("r11", "1_a", 150, 11));
  EXPECT_EQ(last(), "r11");

  // the service acknowledges a send, then its own copy of it comes
  const auto acknowledge = [&](const std::string& client, const std::string& id, std::int64_t time,
                               std::int64_t seq) {
    ASSERT_TRUE(store->update_message_seq_by_client_msg_no(client, id, seq));
    auto copy = message(id, "1_a", time, seq, 1);
    copy.client_msg_no = client;
    save(copy);
  };

  // a send acknowledged: the server's copy takes its place
  save(send("c2", 400));
  acknowledge("c2", "s12", 400, 12);
  EXPECT_EQ(last(), "s12");

  // two sends, the earlier one acknowledged first: the later one stays last until its turn
  save(send("c3", 500));
  save(send("c4", 501));
  acknowledge("c3", "s13", 500, 13);
  EXPECT_EQ(last(), "c4");
  acknowledge("c4", "s14", 501, 14);
  EXPECT_EQ(last(), "s14");
}

TEST_F(MessageWrites, AcknowledgedSendTakesTheServerIdentity) {
  auto sending = message("c1", "1_a", 100, std::nullopt, 0);
  sending.client_msg_no = "c1";
  save(sending);
  ASSERT_TRUE(store->update_message_seq_by_client_msg_no("unknown", "s0", 1));
  EXPECT_EQ(ids(), (Rows{{"c1"}}));

  ASSERT_TRUE(store->update_message_seq_by_client_msg_no("c1", "s1", 9));
  EXPECT_EQ(raw->rows("SELECT id, message_seq, status FROM messages"), (Rows{{"s1", "9", "1"}}));
  EXPECT_EQ(conversation("last_message_id", "1_a"), "c1");

  // Another row already holds the server id: refused, nothing changes.
  auto other = message("c2", "1_a", 101, std::nullopt, 0);
  other.client_msg_no = "c2";
  save(other);
  Status clash = store->update_message_seq_by_client_msg_no("c2", "s1", 10);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), "UNIQUE constraint failed: messages.id");
  EXPECT_EQ(ids(), (Rows{{"c2"}, {"s1"}}));
}

TEST_F(MessageWrites, StatusAndImageUrl) {
  save(message("m1", "1_a", 100, 1, 0));
  ASSERT_TRUE(store->update_message_status("m1", 2));
  EXPECT_EQ(cell("status", "m1"), "2");
  ASSERT_TRUE(store->update_image_url("m1", "https://x/y.png"));
  EXPECT_EQ(raw->rows("SELECT image_url, status FROM messages"), (Rows{{"https://x/y.png", "1"}}));
  EXPECT_TRUE(store->update_message_status("missing", 2));
}

TEST_F(MessageWrites, RevokeKeepsTheRevokerInThePayload) {
  auto with_payload = message("m1", "1_a", 100, 1, 1);
  with_payload.payload = R"({"type":1,"content":"hi","_revoker":"old"})";
  save(with_payload);
  save(message("m2", "1_a", 101, 2, 1));
  save(message("m3", "1_b", 102, 3, 1));

  const std::string untouched = cell("payload", "m3");
  ASSERT_TRUE(store->revoke_message("1_a", "m1", "boss"));
  ASSERT_TRUE(store->revoke_message("1_a", "m2", "u'2"));
  // the id of another conversation's message changes nothing
  ASSERT_TRUE(store->revoke_message("1_a", "m3", "boss"));
  ASSERT_TRUE(store->revoke_message("1_a", "missing", "boss"));
  EXPECT_EQ(raw->rows("SELECT id, payload FROM messages ORDER BY id"),
            (Rows{{"m1", R"({"type":1,"content":"hi","_revoker":"boss","_revoke":true})"},
                  {"m2", R"({"type":1,"content":"hello","_revoke":true,"_revoker":"u'2"})"},
                  {"m3", untouched}}));
}

TEST_F(MessageWrites, ARevokedMessageStaysRevokedWhenSavedAgain) {
  struct Case {
    const char* name;
    std::optional<std::string> payload;
  };
  const Case cases[] = {
      {"delivered again with its payload as sent", R"({"type":1,"content":"hi"})"},
      {"saved again with an edit", R"({"type":1,"content":"edited"})"},
      {"saved again without a payload", std::nullopt},
      {"saved again with a payload that is no JSON", "not json"},
  };
  const std::string revoked = R"({"type":1,"content":"hi","_revoke":true,"_revoker":"boss"})";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "m" + std::to_string(n++);
    auto first = message(id, "1_a", 100, n, 1);
    first.payload = R"({"type":1,"content":"hi"})";
    save(first);
    ASSERT_TRUE(store->revoke_message("1_a", id, "boss"));
    auto again = message(id, "1_a", 100, n, 1);
    again.payload = c.payload;
    save(again);
    EXPECT_EQ(cell("payload", id), revoked);
  }

  // a message that is not revoked takes the new payload
  auto plain = message("p1", "1_a", 100, 9, 1);
  plain.payload = R"({"type":1,"content":"hi","_revoke":false})";
  save(plain);
  plain.payload = R"({"type":1,"content":"edited"})";
  save(plain);
  EXPECT_EQ(cell("payload", "p1"), R"({"type":1,"content":"edited"})");
}

TEST_F(MessageWrites, ARevokeThatCameBeforeItsMessageReachesItsSave) {
  // a message and its revoke received together: the revoke may reach the store first
  struct Case {
    const char* name;
    bool in_a_batch;
    std::optional<std::string> payload;
    std::string revoked;
  };
  const Case cases[] = {
      {"saved alone", false, R"({"type":1,"content":"hi"})",
       R"({"type":1,"content":"hi","_revoke":true,"_revoker":"boss"})"},
      {"saved in a batch", true, R"({"type":1,"content":"hi"})",
       R"({"type":1,"content":"hi","_revoke":true,"_revoker":"boss"})"},
      {"saved without a payload", true, std::nullopt,
       R"({"type":1,"content":"hello","_revoke":true,"_revoker":"boss"})"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "m" + std::to_string(n++);
    ASSERT_TRUE(store->revoke_message("1_a", id, "boss"));
    EXPECT_EQ(cell("payload", id), "<no row>");
    auto m = message(id, "1_a", 100, n);
    m.payload = c.payload;
    auto other = message("other" + id, "1_a", 100, n + 10);
    if (c.in_a_batch) {
      auto statuses = store->save_messages({other, m});
      ASSERT_TRUE(statuses);
      for (const Status& status : *statuses) EXPECT_TRUE(status) << status.error();
    } else {
      save(other);
      save(m);
    }
    EXPECT_EQ(cell("payload", id), c.revoked);
    EXPECT_EQ(cell("payload", "other" + id), "NULL");
    // delivered again as it was sent: still revoked
    save(m);
    EXPECT_EQ(cell("payload", id), c.revoked);
  }
  EXPECT_EQ(raw->value("SELECT COUNT(*) FROM pending_revokes"), "0");

  // a revoke names the message of its own conversation only
  ASSERT_TRUE(store->revoke_message("1_a", "elsewhere", "boss"));
  auto elsewhere = message("elsewhere", "1_b", 100, 1);
  elsewhere.payload = R"({"type":1,"content":"hi"})";
  save(elsewhere);
  EXPECT_EQ(cell("payload", "elsewhere"), R"({"type":1,"content":"hi"})");
}

TEST_F(MessageWrites, RevokesOfMessagesNeverSavedAreBounded) {
  // a revoke for each of 1200 messages that never come: the newest 1000 wait, the others go
  for (int i = 0; i < 1200; ++i) {
    ASSERT_TRUE(store->revoke_message("1_a", "never" + std::to_string(i), "boss"));
  }
  EXPECT_EQ(raw->value("SELECT COUNT(*) FROM pending_revokes"), "1000");
  // the same revoke again takes no second place
  ASSERT_TRUE(store->revoke_message("1_a", "never1199", "boss"));
  EXPECT_EQ(raw->value("SELECT COUNT(*) FROM pending_revokes"), "1000");
  for (const auto& [id, revoked] :
       {std::pair{"never199", false}, std::pair{"never200", true}, std::pair{"never1199", true}}) {
    SCOPED_TRACE(id);
    auto m = message(id, "1_a", 100, 1);
    m.payload = R"({"type":1,"content":"hi"})";
    save(m);
    EXPECT_EQ(cell("json_extract(payload, '$._revoke')", id), revoked ? "1" : "NULL");
  }
}

TEST_F(MessageWrites, SoftDeletionByIdOrClientNumber) {
  auto with_client = message("m1", "1_a", 100);
  with_client.client_msg_no = "c1";
  save(with_client);
  save(message("m2", "1_a", 100));
  save(message("m3", "1_a", 100));
  ASSERT_TRUE(store->delete_message("nothing", "c1"));
  ASSERT_TRUE(store->delete_message("m2", "c1"));
  EXPECT_EQ(raw->rows("SELECT id, local_deleted FROM messages ORDER BY id"),
            (Rows{{"m1", "1"}, {"m2", "1"}, {"m3", "0"}}));
}

// A client number is unique among one sender's messages only: whoever receives a message
// learns its number and may send another message under it.
TEST_F(MessageWrites, AnotherSendersMessageWithTheSameClientNumberRemovesNothing) {
  auto mine = message("s1", "2_g", 100, 5);
  mine.client_msg_no = "c1";
  save(mine);
  auto copied = message("h1", "2_g", 101, 6);
  copied.sender_id = "u_other";
  copied.client_msg_no = "c1";
  save(copied);
  auto page = store->save_messages({copied});
  ASSERT_TRUE(page);
  EXPECT_EQ(ids(), (Rows{{"h1"}, {"s1"}}));
  // the sender's own copy under its server id still takes the place of the first
  auto again = message("s2", "2_g", 102, 7);
  again.client_msg_no = "c1";
  save(again);
  EXPECT_EQ(ids(), (Rows{{"h1"}, {"s2"}}));
}

// Messages from REST records may carry an empty client number: it is no client number, so
// such messages never remove, hide or rename one another across conversations.
TEST_F(MessageWrites, EmptyClientNumberIsNoClientNumber) {
  for (const char* conversation : {"1_a", "2_b", "3_c"}) {
    auto m = message(std::string("m_") + conversation, conversation, 100, std::nullopt, 0);
    m.client_msg_no = "";
    save(m);
  }
  EXPECT_EQ(ids(), (Rows{{"m_1_a"}, {"m_2_b"}, {"m_3_c"}}));

  // Re-saving one of them keeps the others.
  auto again = message("m_2_b", "2_b", 101, std::nullopt, 0);
  again.client_msg_no = "";
  save(again);
  EXPECT_EQ(ids(), (Rows{{"m_1_a"}, {"m_2_b"}, {"m_3_c"}}));

  // The acknowledged send with an empty client number renames nothing (and so cannot clash
  // on the id once two such rows exist).
  ASSERT_TRUE(store->update_message_seq_by_client_msg_no("", "s1", 5));
  EXPECT_EQ(ids(), (Rows{{"m_1_a"}, {"m_2_b"}, {"m_3_c"}}));
  EXPECT_EQ(raw->value("SELECT count(*) FROM messages WHERE status = 0 AND message_seq IS NULL"),
            "3");

  // Deleting by id with an empty client number hides that row alone.
  ASSERT_TRUE(store->delete_message("m_1_a", ""));
  EXPECT_EQ(raw->rows("SELECT id, local_deleted FROM messages ORDER BY id"),
            (Rows{{"m_1_a", "1"}, {"m_2_b", "0"}, {"m_3_c", "0"}}));
  // The stored client number stays as given.
  EXPECT_EQ(cell("client_msg_no", "m_3_c"), "");
}

TEST_F(MessageWrites, StaleSendsFailAgainstTheGivenClock) {
  const std::int64_t now = 1000;
  save(message("edge", "1_a", 940, std::nullopt, 0));
  save(message("stale", "1_a", 939, std::nullopt, 0));
  save(message("sent", "1_a", 0, 1, 1));
  save(message("failed", "1_a", 0, 2, 2));
  save(message("deleted", "1_a", 10, std::nullopt, 0));
  ASSERT_TRUE(store->delete_message("deleted", ""));

  auto changed = store->mark_stale_sending_failed(60, now);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, 2);
  EXPECT_EQ(
      raw->rows("SELECT id, status FROM messages ORDER BY id"),
      (Rows{{"deleted", "2"}, {"edge", "0"}, {"failed", "2"}, {"sent", "1"}, {"stale", "2"}}));

  ASSERT_TRUE(store->update_message_status("edge", 0));
  save(message("future", "1_a", 1029, std::nullopt, 0));
  save(message("far", "1_a", 1030, std::nullopt, 0));
  EXPECT_EQ(*store->mark_stale_sending_failed(-30, now), 2);  // edge and future
  EXPECT_EQ(cell("status", "far"), "0");
  EXPECT_EQ(*store->mark_stale_sending_failed(0, now), 0);
}

TEST_F(MessageWrites, StaleCutoffNeverOverflows) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t now, older, cutoff;
  } cases[] = {
      {1000, 60, 940},     {1000, -30, 1030}, {0, kMax, -kMax}, {1000, kMin, kMax},
      {1000, -kMax, kMax}, {0, kMin, kMax},   {-1, kMax, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stale_cutoff(c.now, c.older), c.cutoff) << c.now << " - " << c.older;
  }
  // An age so negative that the cutoff passes the top marks every sending row.
  save(message("future", "1_a", kMax - 1, std::nullopt, 0));
  EXPECT_EQ(*store->mark_stale_sending_failed(kMin, 1000), 1);
  EXPECT_GT(unix_now_seconds(), 1'600'000'000);
}

TEST_F(MessageWrites, GameMessagesAreCleanedUp) {
  auto game = [&](const char* id, std::optional<std::string> payload) {
    auto m = message(id, "1_a", 100);
    m.payload = std::move(payload);
    save(m);
  };
  EXPECT_EQ(*store->cleanup_ephemeral_game_messages(), 0);
  game("countdown", R"({"type":9,"action":"issue.countdown","n":3})");
  game("drawing", R"({"action":"issue.drawing"})");
  game("upper", R"({"ACTION":"ISSUE.DRAWING"})");
  game("blank", R"({"action": "issue.countdown"})");
  game("other", R"({"action":"issue.result"})");
  game("null", std::nullopt);
  game("deleted", R"({"action":"issue.countdown"})");
  ASSERT_TRUE(store->delete_message("deleted", ""));
  auto deleted = store->cleanup_ephemeral_game_messages();
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(*deleted, 4);
  EXPECT_EQ(ids(), (Rows{{"blank"}, {"null"}, {"other"}}));
}

TEST_F(MessageWrites, FailingSaveIsRolledBackWhole) {
  auto sending = message("c1", "1_a", 100, std::nullopt, 0);
  sending.client_msg_no = "c1";
  save(sending);
  raw->exec(
      "CREATE TRIGGER refuse_conversation BEFORE UPDATE ON conversations "
      "BEGIN SELECT RAISE(ABORT, 'conversation refused'); END;");

  auto sent = message("s1", "1_a", 100, 7, 1);
  sent.client_msg_no = "c1";
  Status status = store->save_message(sent);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "conversation refused");
  // The client copy is still there and the server copy was not saved.
  EXPECT_EQ(raw->rows("SELECT id, status FROM messages"), (Rows{{"c1", "0"}}));
  EXPECT_EQ(conversation("last_message_id", "1_a"), "c1");

  // The store is usable afterwards: no transaction was left open.
  raw->exec("DROP TRIGGER refuse_conversation");
  save(sent);
  EXPECT_EQ(ids(), (Rows{{"s1"}}));
}

// What a batch saves, as saving each message alone does: the client copy replaced by the server
// copy, a resave's column rules, the conversation's advance only to newer times.
TEST_F(MessageWrites, ABatchStoresWhatSavingEachAloneStores) {
  std::vector<SaveMessageInput> batch;
  auto sending = message("c1", "1_a", 100, std::nullopt, 0);
  sending.client_msg_no = "c1";
  batch.push_back(sending);
  auto sent = message("s1", "1_a", 101, 7, 1);
  sent.client_msg_no = "c1";
  batch.push_back(sent);
  auto with_name = message("m2", "1_b", 300, 3, 1);
  with_name.sender_name = "Ann";
  batch.push_back(with_name);
  auto resaved = message("m2", "1_b", 300, std::nullopt, 1);
  resaved.content = "edited";
  batch.push_back(resaved);
  batch.push_back(message("m3", "1_b", 200, 2, 1));

  for (const SaveMessageInput& m : batch) save(m);
  const std::string everything = "SELECT * FROM messages ORDER BY id";
  const std::string conversations = "SELECT * FROM conversations ORDER BY id";
  const Rows alone = raw->rows(everything);
  const Rows alone_conversations = raw->rows(conversations);

  testing::TempDir other_dir;
  auto other = open_chat_db(other_dir.path());
  ASSERT_TRUE(other) << other.error();
  auto statuses = (*other)->save_messages(batch);
  ASSERT_TRUE(statuses) << statuses.error();
  ASSERT_EQ(statuses->size(), batch.size());
  for (const Status& status : *statuses) EXPECT_TRUE(status) << status.error();
  testing::RawDb other_raw(other_dir.path() / "chat.db");
  EXPECT_EQ(other_raw.rows(everything), alone);
  EXPECT_EQ(other_raw.rows(conversations), alone_conversations);
  EXPECT_EQ(alone.size(), 3U);
}

TEST_F(MessageWrites, AMessageOfABatchFailsAlone) {
  auto copy = message("c0", "1_a", 100, std::nullopt, 0);
  copy.client_msg_no = "c0";
  save(copy);
  raw->exec(
      "CREATE TRIGGER refuse_m2 BEFORE INSERT ON messages WHEN NEW.id = 'm2' "
      "BEGIN SELECT RAISE(ABORT, 'm2 refused'); END;");
  auto refused = message("m2", "1_a", 102, 2, 1);
  refused.client_msg_no = "c0";
  auto statuses = store->save_messages(
      {message("m1", "1_a", 101, 1, 1), refused, message("m3", "1_a", 103, 3, 1)});
  ASSERT_TRUE(statuses) << statuses.error();
  ASSERT_EQ(statuses->size(), 3U);
  EXPECT_TRUE((*statuses)[0]);
  ASSERT_FALSE((*statuses)[1]);
  EXPECT_EQ((*statuses)[1].error(), "m2 refused");
  EXPECT_TRUE((*statuses)[2]);
  // the refused message removed no copy; the others are saved and advanced the conversation
  EXPECT_EQ(ids(), (Rows{{"c0"}, {"m1"}, {"m3"}}));
  EXPECT_EQ(conversation("last_message_id, last_message_seq", "1_a"), "m3|3");

  // nothing stays open: a later save goes through
  raw->exec("DROP TRIGGER refuse_m2");
  save(refused);
  EXPECT_EQ(ids(), (Rows{{"m1"}, {"m2"}, {"m3"}}));
  auto none = store->save_messages({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace varnik::db
