// Reading the page's records: object and array forms, the refusals and their texts.

#include <gtest/gtest.h>

#include "db/records.hpp"

namespace varnik::db {
namespace {

using nlohmann::json;

// Checks how `read_arg` turns a JSON value into a message, conversation or channel info record,
// and how rows turn back into ordered JSON. The builders supply one valid sample, each refusal
// case copies it with a single defect, and the test compares the exact error text. Object and
// array samples carry the same data, so both forms must give the same record. The texts are
// matched in full, so a change of wording in the reader has to be made here too.
json message_object() {
  return json{{"id", "m1"},           {"conversation_id", "1_a"},
              {"sender_id", "u1"},    {"sender_name", "Ann"},
              {"content", "hi"},      {"msg_type", "text"},
              {"image_url", nullptr}, {"payload", "{}"},
              {"created_at", 100},    {"client_msg_no", "c1"},
              {"message_seq", 5},     {"status", 0}};
}

// Values go by position, so the four nulls must stay between "text" and "{}": they stand for
// fields that the object form sets to null or leaves out. The total has to be 15, the length the
// refusals below name.
json message_array() {
  return json::array({"m1", "1_a", "u1", "Ann", "hi", "text", nullptr, nullptr, nullptr, nullptr,
                      "{}", 100, "c1", 5, 0});
}

TEST(Records, MessageObjectAndArrayFormsReadAlike) {
  auto from_object = SaveMessageInput::read_arg(message_object());
  auto from_array = SaveMessageInput::read_arg(message_array());
  ASSERT_TRUE(from_object) << from_object.error();
  ASSERT_TRUE(from_array) << from_array.error();
  // Both results were asserted above, so taking the address of the held values is valid, and one
  // set of expectations covers both forms.
  for (const SaveMessageInput* m : {&*from_object, &*from_array}) {
    EXPECT_EQ(m->id, "m1");
    EXPECT_EQ(m->conversation_id, "1_a");
    EXPECT_EQ(m->sender_name, "Ann");
    EXPECT_EQ(m->msg_type, "text");
    EXPECT_FALSE(m->image_url);
    EXPECT_FALSE(m->local_path);
    EXPECT_EQ(m->payload, "{}");
    EXPECT_EQ(m->created_at, 100);
    EXPECT_EQ(m->client_msg_no, "c1");
    EXPECT_EQ(m->message_seq, 5);
    EXPECT_EQ(m->status, 0);
  }
}

struct Refusal {
  const char* name;
  json value;
  const char* reason;
};

// Takes `base` by value, so the caller's sample stays intact and calls can be nested. An existing
// key is overwritten and a new one is added.
json with(json base, const char* key, json value) {
  base[key] = std::move(value);
  return base;
}
// Erasing a key that isn't there does nothing, so a misspelt key would leave a valid object and
// the case would fail as wrongly accepted.
json without(json base, const char* key) {
  base.erase(key);
  return base;
}

TEST(Records, MessageRefusals) {
  json sixteen = message_array();
  sixteen.push_back(1);
  json fourteen = message_array();
  // Drops the last value, the status, which leaves 14: one short of the full length, as `sixteen`
  // is one over.
  fourteen.erase(fourteen.end() - 1);
  json camel = without(message_object(), "conversation_id");
  camel["conversationId"] = "1_a";
  // Where two fields are missing, `status` is removed first but `sender_id` is reported, so the
  // order of removal doesn't decide the text. 2147483648 is one above the largest 32-bit signed
  // value, 2147483647, and the LL suffix keeps it a 64-bit integer on its way into the JSON. Too
  // short and too long arrays have different texts: only the short one names the struct and its 15
  // elements.
  const Refusal cases[] = {
      {"status missing", without(message_object(), "status"), "missing field `status`"},
      {"first missing required is named", without(without(message_object(), "status"), "sender_id"),
       "missing field `sender_id`"},
      {"camelCase key is not the key", camel, "missing field `conversation_id`"},
      {"float created_at", with(message_object(), "created_at", 1.5),
       "invalid type: floating point `1.5`, expected i64"},
      {"status beyond i32", with(message_object(), "status", 2147483648LL),
       "invalid value: integer `2147483648`, expected i32"},
      {"required text null", with(message_object(), "content", nullptr),
       "invalid type: null, expected a string"},
      {"text as number", with(message_object(), "msg_type", 3),
       "invalid type: integer `3`, expected a string"},
      {"seq as string", with(message_object(), "message_seq", "5"),
       "invalid type: string \"5\", expected i64"},
      {"fourteen values", fourteen,
       "invalid length 14, expected struct SaveMessageInput with 15 elements"},
      {"sixteen values", sixteen, "invalid length 16, expected fewer elements in array"},
      {"null", nullptr, "invalid type: null, expected struct SaveMessageInput"},
      {"string", "m1", "invalid type: string \"m1\", expected struct SaveMessageInput"},
      {"number", 7, "invalid type: integer `7`, expected struct SaveMessageInput"},
  };
  // The case name is added to each failure, since all cases share these lines. A value that is
  // wrongly accepted ends the test, because there would be no error to compare.
  for (const Refusal& c : cases) {
    auto read = SaveMessageInput::read_arg(c.value);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.reason) << c.name;
  }
  // Optional fields may be null or absent; other keys are ignored.
  auto loose = SaveMessageInput::read_arg(
      with(without(message_object(), "message_seq"), "sender_name", nullptr));
  ASSERT_TRUE(loose) << loose.error();
  // The sample holds "Ann" and 5 here, so empty results can only come from the null and the
  // removed key.
  EXPECT_FALSE(loose->sender_name);
  EXPECT_FALSE(loose->message_seq);
}

json conversation_object() {
  return json{{"id", "1_a"},
              {"channel_id", "a"},
              {"channel_type", 1},
              {"last_message_id", "m1"},
              {"last_message_seq", 5},
              {"last_message_content", "hi"},
              {"last_message_timestamp", 100},
              {"last_message_from_uid", "u1"},
              {"last_message_type", 1},
              {"unread_count", 2},
              {"updated_at", 100}};
}

TEST(Records, ConversationForms) {
  auto object = SaveConversationInput::read_arg(conversation_object());
  ASSERT_TRUE(object) << object.error();
  // Follows the order in which conversation_object() lists its keys, as the array form has no
  // names to match by.
  auto array = SaveConversationInput::read_arg(
      json::array({"1_a", "a", 1, "m1", 5, "hi", 100, "u1", 1, 2, 100}));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*object, *array);

  // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give 1, a valid-looking channel type.
  // The case proves that the range is checked before narrowing.
  const Refusal cases[] = {
      {"unread_count missing", without(conversation_object(), "unread_count"),
       "missing field `unread_count`"},
      {"channel_type beyond i32", with(conversation_object(), "channel_type", 4294967297LL),
       "invalid value: integer `4294967297`, expected i32"},
      {"short array", json::array({"1_a", "a", 1}),
       "invalid length 3, expected struct SaveConversationInput with 11 elements"},
      {"boolean", true, "invalid type: boolean `true`, expected struct SaveConversationInput"},
  };
  for (const Refusal& c : cases) {
    auto read = SaveConversationInput::read_arg(c.value);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.reason) << c.name;
  }
  // A missing sequence number is accepted and reads as empty, unlike `unread_count`, whose absence
  // is refused above.
  auto no_seq = SaveConversationInput::read_arg(without(conversation_object(), "last_message_seq"));
  ASSERT_TRUE(no_seq) << no_seq.error();
  EXPECT_FALSE(no_seq->last_message_seq);
}

TEST(Records, ChannelInfoForms) {
  const json object = {{"channel_id", "a"}, {"channel_type", 2}, {"title", "A"},
                       {"logo", "l"},       {"org_data", "{}"},  {"updated_at", 9}};
  auto read = SaveChannelInfoInput::read_arg(object);
  ASSERT_TRUE(read) << read.error();
  auto array = SaveChannelInfoInput::read_arg(json::array({"a", 2, "A", "l", "{}", 9}));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*read, *array);

  // 9.0 is a whole number but is stored as floating point, so it is refused for its JSON type, not
  // its value. The last case is an empty array, which fails on length before any element is looked
  // at.
  const Refusal cases[] = {
      {"seven values", json::array({"a", 2, "A", "l", "{}", 9, 1}),
       "invalid length 7, expected fewer elements in array"},
      {"title missing", without(object, "title"), "missing field `title`"},
      {"updated_at float", with(object, "updated_at", 9.0),
       "invalid type: floating point `9.0`, expected i64"},
      {"array of objects", json::array(),
       "invalid length 0, expected struct SaveChannelInfoInput with 6 elements"},
  };
  for (const Refusal& c : cases) {
    auto refused = SaveChannelInfoInput::read_arg(c.value);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), c.reason) << c.name;
  }
}

TEST(Records, RowsKeepTheTableOrder) {
  MessageRow row;
  row.id = "m1";
  // Only `id` is set, so the check below also shows that unset fields still get a key.
  const auto message = to_ordered_json(row);
  std::vector<std::string> keys;
  for (const auto& [key, value] : message.items()) keys.push_back(key);
  // Compared as a list, so a moved key fails as well as a missing one. The order is that of the
  // JSON, not of the columns in a new chat.db, and the key is `type` here where the input calls it
  // `msg_type`.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "conversation_id", "sender_id", "sender_name",
                                            "content", "type", "image_url", "local_path",
                                            "thumb_path", "media_status", "created_at",
                                            "client_msg_no", "message_seq", "status", "payload"}));
  EXPECT_TRUE(message["sender_name"].is_null());

  ConversationRow conversation;
  // The list is reused: without the clear, the 15 message keys would stay in front and the size
  // would be 26 instead of 11.
  keys.clear();
  const auto conversation_json = to_ordered_json(conversation);
  for (const auto& [key, value] : conversation_json.items()) keys.push_back(key);
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys.back(), "updated_at");
}

}  // namespace
}  // namespace varnik::db
