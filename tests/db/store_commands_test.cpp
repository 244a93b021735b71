// The store commands through the command table on the memory backend: the store-not-open
// text, the argument errors that come before it, and a signed-in round trip.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "db/app_state.hpp"
#include "db/store_access.hpp"
#include "db/user_data.hpp"
#include "db_test_support.hpp"
#include "main/command_list.hpp"
#include "platform/memory/memory_app.hpp"

namespace varnik {
namespace {

using nlohmann::json;

// Sends commands to an in-memory app the way its page would and compares the answers, error texts
// included. The fixture wires a command table into the app as its invoke handler and gives the app
// an AppState whose store is not open yet. A test therefore starts signed out, and store commands
// are refused until switch_user_data has opened a user's store. One list of valid calls serves
// both sides of that line: refused before the sign-in, accepted after it. The last test checks
// that store commands still answer while the blocking pool is full.
class StoreCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Config config;
    config.identifier = "varnik.test";
    app = std::make_unique<platform::memory::MemoryApp>(config, runtime, dir.path());
    // Shared ownership, because the invoke handler keeps the table and goes on using it after
    // SetUp has returned.
    auto table = std::make_shared<platform::CommandTable>();
    commands::add_store_commands(*table);
    platform::AppParts parts;
    parts.invoke_handler = [table](platform::App& a, platform::Invocation invocation) {
      return table->dispatch(a, std::move(invocation));
    };
    parts.setup = [this](platform::App& a) {
      state = std::make_shared<db::AppState>();
      // All three folders start at the same base, the signed-out layout; signing in as u1 then
      // puts the store in a u1 folder below it.
      state->base_dir = state->images_dir = state->avatars_dir = dir.path() / "chat";
      std::filesystem::create_directories(state->base_dir);
      a.states().manage(platform::kStateKey, state);
      return ok();
    };
    // A fatal failure here makes gtest skip the test body, so no test runs against an app that did
    // not start.
    ASSERT_TRUE(app->start(std::move(parts)));
  }

  // A missing answer is recorded as a failure and replaced by a refused one, so callers can read
  // `ok` and `value` without checking for an empty result.
  platform::memory::PageAnswer call(const std::string& command, json args = json::object()) {
    auto answer = app->page_invoke_wait("main", command, std::move(args));
    EXPECT_TRUE(answer) << command << " gave no answer";
    return answer.value_or(platform::memory::PageAnswer{false, "no answer"});
  }
  // Does not stop the test on a refusal: the error value is returned, so a comparison in the
  // caller normally fails too and shows the text.
  json ok_value(const std::string& command, json args = json::object()) {
    auto answer = call(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
    return answer.value;
  }

  // Members are destroyed in reverse order, so the app goes before the runtime it was built on and
  // the folder that holds its files. Keep this order when adding members.
  db::testing::TempDir dir;
  runtime::Runtime runtime{2, 2};
  std::unique_ptr<platform::memory::MemoryApp> app;
  std::shared_ptr<db::AppState> state;
};

// Sequence 3 and id m1 are what the round trip expects back. The type goes in as `msg_type` but is
// read back as `type`.
const json kMessage = {
    {"id", "m1"},         {"conversation_id", "1_a"}, {"sender_id", "u1"},     {"content", "hi"},
    {"msg_type", "text"}, {"created_at", 100},        {"client_msg_no", "c1"}, {"message_seq", 3},
    {"status", 1}};
// A conversation is passed by position, not by key: exactly 11 elements, and a shorter array is
// refused with an "invalid length" error.
const json kConversation = json::array({"1_a", "a", 1, "m1", 3, "hi", 100, "u1", 1, 0, 100});
const json kChannelInfo = {{"channel_id", "a"}, {"channel_type", 1}, {"title", "A"},
                           {"logo", ""},        {"org_data", "{}"},  {"updated_at", 1}};

// Every store command with arguments that would make it do something.
const std::vector<std::pair<std::string, json>> kValidCalls = {
    {"save_message", {{"message", kMessage}}},
    {"save_messages", {{"messages", json::array({kMessage})}}},
    {"get_messages", {{"conversationId", "1_a"}, {"limit", 20}, {"offset", 0}}},
    {"delete_message", {{"id", "m1"}, {"clientMsgNo", "c1"}}},
    {"delete_messages_by_conversation", {{"conversationId", "1_a"}}},
    {"delete_conversation", {{"conversationId", "1_a"}}},
    {"save_conversation", {{"conversation", kConversation}}},
    {"get_all_conversations", json::object()},
    {"save_channel_info", {{"channelInfo", kChannelInfo}}},
    {"get_all_channel_infos", json::object()},
    {"get_avatar_local_path", {{"channelId", "a"}, {"channelType", 1}}},
    {"get_media_paths", {{"messageIds", json::array()}}},
    {"update_message_seq_by_client_msg_no",
     {{"clientMsgNo", "c1"}, {"messageId", "s1"}, {"messageSeq", 4}}},
    {"get_last_message_seq", {{"conversationId", "1_a"}}},
    {"update_message_status", {{"messageId", "m1"}, {"status", 2}}},
    {"get_first_gap_seq", {{"conversationId", "1_a"}}},
    {"mark_stale_sending_failed", {{"olderThanSec", 60}}},
    {"cleanup_ephemeral_game_messages", json::object()},
    {"update_image_url", {{"messageId", "m1"}, {"imageUrl", "https://x/i.png"}}},
    // a message never saved: its revoke would wait for it and revoke the m1 saved below
    {"revoke_message", {{"conversationId", "1_a"}, {"messageId", "m0"}, {"revoker", "u1"}}},
};

// The arguments are valid on purpose: argument errors are reported first, so a bad one would hide
// the store-not-open text checked here.
TEST_F(StoreCommands, EveryStoreCommandNeedsTheOpenStore) {
  for (const auto& [command, args] : kValidCalls) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, json(std::string(db::kStoreNotOpen))) << command;
  }
}

// Nobody is signed in, so a store command that looked at the store first would answer with the
// store-not-open text instead. The whole text is compared, key names included. The status case
// uses 2147483648, one more than the largest 32-bit signed integer, 2147483647.
TEST_F(StoreCommands, ArgumentErrorsComeFirst) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"get_messages",
       {{"conversationId", "1_a"}, {"limit", 20}},
       "invalid args `offset` for command `get_messages`: command get_messages missing required "
       "key offset"},
      {"get_messages",
       {{"conversationId", "1_a"}, {"limit", 2.5}, {"offset", 0}},
       "invalid args `limit` for command `get_messages`: invalid type: floating point `2.5`, "
       "expected i64"},
      {"delete_message",
       {{"id", "m1"}, {"clientMsgNo", nullptr}},
       "invalid args `clientMsgNo` for command `delete_message`: invalid type: null, expected a "
       "string"},
      {"update_message_status",
       {{"messageId", "m1"}, {"status", 2147483648LL}},
       "invalid args `status` for command `update_message_status`: invalid value: integer "
       "`2147483648`, expected i32"},
      {"save_message",
       {{"message", json::object({{"id", "m1"}})}},
       "invalid args `message` for command `save_message`: missing field `conversation_id`"},
      {"save_conversation",
       {{"conversation", json::array({"1_a"})}},
       "invalid args `conversation` for command `save_conversation`: invalid length 1, expected "
       "struct SaveConversationInput with 11 elements"},
      {"get_media_paths",
       {{"messageIds", json::array({"m1", 2})}},
       "invalid args `messageIds` for command `get_media_paths`: invalid type: integer `2`, "
       "expected a string"},
      {"switch_user_data", json::object(),
       "invalid args `uid` for command `switch_user_data`: command switch_user_data missing "
       "required key uid"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.value, json(c.error)) << c.command;
  }
}

TEST_F(StoreCommands, SignedInRoundTrip) {
  auto refused = call("switch_user_data", {{"uid", ".."}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, json(std::string(db::kInvalidUid)));

  EXPECT_EQ(ok_value("switch_user_data", {{"uid", "u1"}}), json(nullptr));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "chat" / "u1" / "chat.db"));

  // The order of the list matters: the deletes come before the updates, so updates naming m1 run
  // after its deletion was requested and must still be accepted.
  for (const auto& [command, args] : kValidCalls) {
    auto answer = call(command, args);
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value.dump();
  }

  // Puts m1 back after the deletes in the list above; the checks that follow need it.
  ok_value("save_message", {{"message", kMessage}});
  // a batch answers each message's outcome in order, null for a saved one
  EXPECT_EQ(ok_value("save_messages", {{"messages", json::array({kMessage, kMessage})}}),
            json::parse("[null,null]"));
  // An empty batch answers an empty array, not null.
  EXPECT_EQ(ok_value("save_messages", {{"messages", json::array()}}), json::array());
  const auto page_answer =
      call("get_messages", {{"conversationId", "1_a"}, {"limit", 20}, {"offset", 0}});
  // The page receives each row with its columns in table order.
  EXPECT_EQ(page_answer.text,
            R"([{"id":"m1","conversation_id":"1_a","sender_id":"u1","sender_name":null,)"
            R"("content":"hi","type":"text","image_url":null,"local_path":null,)"
            R"("thumb_path":null,"media_status":null,"created_at":100,"client_msg_no":"c1",)"
            R"("message_seq":3,"status":1,"payload":null}])");
  const json& page = page_answer.value;
  // m1 has been saved three times since the loop, once alone and twice in the batch, yet there is
  // one row: saving the same message again adds no duplicate. The assert also guards the `page[0]`
  // reads below.
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["id"], "m1");
  EXPECT_EQ(page[0]["message_seq"], 3);
  EXPECT_TRUE(page[0]["sender_name"].is_null());
  // Columns without a value are sent as null rather than left out, so the count stays at 15.
  EXPECT_EQ(page[0].size(), 15u);
  // The only stored message has sequence 3, so the first-gap and last-sequence queries both give
  // 3; a conversation without messages gives null.
  EXPECT_EQ(ok_value("get_first_gap_seq", {{"conversationId", "1_a"}}), json(3));
  EXPECT_EQ(ok_value("get_first_gap_seq", {{"conversationId", "1_none"}}), json(nullptr));
  EXPECT_EQ(ok_value("get_last_message_seq", {{"conversationId", "1_a"}}), json(3));

  ok_value("save_conversation", {{"conversation", kConversation}});
  const json conversations = ok_value("get_all_conversations");
  // The loop above already saved this conversation, so one row here means the second save replaced
  // it.
  ASSERT_EQ(conversations.size(), 1u);
  EXPECT_EQ(conversations[0].size(), 11u);
  EXPECT_EQ(conversations[0]["channel_id"], "a");

  ok_value("save_channel_info", {{"channelInfo", kChannelInfo}});
  const json infos = ok_value("get_all_channel_infos");
  ASSERT_EQ(infos.size(), 1u);
  // Unlike the null columns of a message, a missing avatar path leaves its key out altogether.
  EXPECT_FALSE(infos[0].contains("avatar_local_path"));
  EXPECT_EQ(ok_value("get_avatar_local_path", {{"channelId", "a"}, {"channelType", 1}}),
            json(nullptr));

  // Two ids are asked for and one entry comes back: the unknown zz is skipped, so entries must be
  // matched by id, not by position.
  const auto media = call("get_media_paths", {{"messageIds", json::array({"m1", "zz"})}});
  EXPECT_EQ(media.text, R"([{"id":"m1","local_path":null,"thumb_path":null,"media_status":null}])");

  ok_value("save_message", {{"message",
                             {{"id", "p1"},
                              {"conversation_id", "1_a"},
                              {"sender_id", "u1"},
                              {"content", ""},
                              {"msg_type", "text"},
                              {"created_at", 1},
                              {"status", 0}}}});
  // p1 and m1 are both far older than 60 seconds, but only p1 has status 0; m1 has status 1 and is
  // not counted.
  EXPECT_EQ(ok_value("mark_stale_sending_failed", {{"olderThanSec", 60}}), json(1));
  EXPECT_EQ(ok_value("cleanup_ephemeral_game_messages"), json(0));

  // No stored message has this client number; the update is still accepted, not reported as an
  // error.
  auto clash = call("update_message_seq_by_client_msg_no",
                    {{"clientMsgNo", "none"}, {"messageId", "s1"}, {"messageSeq", 4}});
  EXPECT_TRUE(clash.ok);
}

// Store work has a thread of its own: with every thread of the blocking pool held by image
// work, saving and reading messages still answer at once.
TEST_F(StoreCommands, StoreWorkNeverWaitsBehindTheBlockingPool) {
  ok_value("switch_user_data", {{"uid", "u1"}});
  // The held jobs outlive this test's frame until they wake, so they share their gate.
  struct Gate {
    std::mutex mutex;
    std::condition_variable released;
    // The flag, not the notification, lets a job through: jobs that start only after notify_all
    // find it set and return without waiting.
    bool release = false;
  };
  const auto gate = std::make_shared<Gate>();
  for (int i = 0; i < 20; ++i) {  // more jobs than the pool has threads, as 20 thumbnails
    asio::post(runtime.blocking_pool(), [gate] {
      std::unique_lock lock(gate->mutex);
      gate->released.wait(lock, [&] { return gate->release; });
    });
  }
  // Called directly rather than through `call`, to set a two-second limit and to hold back every
  // check until the gate is open.
  auto saved = app->page_invoke_wait("main", "save_message", {{"message", kMessage}},
                                     std::chrono::seconds(2));
  auto page = app->page_invoke_wait("main", "get_messages",
                                    {{"conversationId", "1_a"}, {"limit", 20}, {"offset", 0}},
                                    std::chrono::seconds(2));
  {
    // Opened before the first assert: an assert that returned early would leave the pool's threads
    // blocked on the gate.
    const std::scoped_lock lock(gate->mutex);
    gate->release = true;
  }
  gate->released.notify_all();
  ASSERT_TRUE(saved) << "save_message waited behind the blocking pool";
  EXPECT_TRUE(saved->ok) << saved->value.dump();
  ASSERT_TRUE(page) << "get_messages waited behind the blocking pool";
  ASSERT_TRUE(page->ok) << page->value.dump();
  EXPECT_EQ(page->value.size(), 1u);
}

}  // namespace
}  // namespace varnik
