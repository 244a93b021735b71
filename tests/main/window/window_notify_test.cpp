// The notification window: the card record's reader and writer, the four commands with their
// order of operations and texts, and the placement at the bottom right of the monitor.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/window/notification_payload.hpp"
#include "main/window/notify_geometry.hpp"
#include "main/window/window_fixture.hpp"

namespace varnik::testing_support {
namespace {

using nlohmann::json;
using shell::NotificationPayload;
using Ops = std::vector<std::string>;

// Builds one good notification record in three forms and runs the record's reader and writer and
// the notification commands against it. Cases change the record by a single key or element, so a
// failure points at that key. Fixture tests set windows and failures first, call a command by
// name, then compare the answer, the events and app_.operations(). That list grows over the calls
// of a test until it is cleared, and a failed operation stays in it, so it shows what was
// attempted.
json full_payload() {
  return {{"id", "n1"},         {"channelId", "g1"},        {"channelType", 2},
          {"title", "群聊"},    {"body", "你好"},           {"avatarUrl", "https://a/x.png"},
          {"avatarText", "群"}, {"avatarColor", "#ff0000"}, {"fromUid", "u7"},
          {"messageId", "9001"}};
}

json full_array() {
  return json::array(
      {"n1", "g1", 2, "群聊", "你好", "https://a/x.png", "群", "#ff0000", "u7", "9001"});
}

NotificationPayload expected_payload() {
  return NotificationPayload{"n1", "g1",      2,    "群聊", "你好", "https://a/x.png",
                             "群", "#ff0000", "u7", "9001"};
}

// Works on its own copy of the record. An existing key is overwritten and an absent one is added;
// the value must be an object, as a string index on an array throws.
json with(json value, const std::string& key, json replacement) {
  value[key] = std::move(replacement);
  return value;
}

// Erasing an absent key changes nothing in nlohmann json, so a misspelt key would leave a complete
// record and the case would test the wrong thing.
json without(json value, const std::string& key) {
  value.erase(key);
  return value;
}

struct ReadCase {
  const char* name;
  json input;
  std::optional<std::string> error;  // none: reads as expected_payload() with `avatar_url`
  std::optional<std::string> avatar_url = "https://a/x.png";
};

class PayloadReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PayloadReadTest, ReadsObjectsAndArraysWithTheReadersTexts) {
  const ReadCase& c = GetParam();
  const Result<NotificationPayload> read = NotificationPayload::read_arg(c.input);
  if (c.error) {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), *c.error);
    return;
  }
  ASSERT_TRUE(read) << read.error();
  NotificationPayload expected = expected_payload();
  expected.avatar_url = c.avatar_url;
  EXPECT_EQ(*read, expected);
}

// The refusals tell a wrong type from a value out of range: 3000000000 is an integer but exceeds
// the i32 maximum 2147483647, while 2.0 is refused as floating point although it is whole. An
// absent and a null avatarUrl both read as no value; an absent fromUid or id and a null title are
// errors. Too short and too long arrays have different texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadReadTest,
    ::testing::Values(
        ReadCase{"Object", full_payload(), std::nullopt},
        ReadCase{"Array", full_array(), std::nullopt},
        ReadCase{"ExtraKeyIgnored", with(full_payload(), "extra", 1), std::nullopt},
        ReadCase{"AvatarUrlAbsent", without(full_payload(), "avatarUrl"), std::nullopt,
                 std::nullopt},
        ReadCase{"AvatarUrlNull", with(full_payload(), "avatarUrl", nullptr), std::nullopt,
                 std::nullopt},
        ReadCase{"AvatarUrlNullInArray",
                 [] {
                   json a = full_array();
                   a[5] = nullptr;
                   return a;
                 }(),
                 std::nullopt, std::nullopt},
        ReadCase{"MissingFromUid", without(full_payload(), "fromUid"), "missing field `fromUid`"},
        ReadCase{"MissingId", without(full_payload(), "id"), "missing field `id`"},
        ReadCase{"NullTitle", with(full_payload(), "title", nullptr),
                 "invalid type: null, expected a string"},
        ReadCase{"AvatarUrlNumber", with(full_payload(), "avatarUrl", 5),
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"ChannelTypeFraction", with(full_payload(), "channelType", 2.5),
                 "invalid type: floating point `2.5`, expected i32"},
        ReadCase{"ChannelTypeWholeFloat", with(full_payload(), "channelType", 2.0),
                 "invalid type: floating point `2.0`, expected i32"},
        ReadCase{"ChannelTypeTooLarge", with(full_payload(), "channelType", 3000000000LL),
                 "invalid value: integer `3000000000`, expected i32"},
        ReadCase{"ChannelTypeText", with(full_payload(), "channelType", "2"),
                 "invalid type: string \"2\", expected i32"},
        ReadCase{"ShortArray", json::array({"n1", "g1", 2}),
                 "invalid length 3, expected struct NotificationPayload with 10 elements"},
        ReadCase{"LongArray",
                 [] {
                   json a = full_array();
                   a.push_back("x");
                   return a;
                 }(),
                 "invalid length 11, expected fewer elements in array"},
        ReadCase{"NotARecord", json("card"),
                 "invalid type: string \"card\", expected struct NotificationPayload"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares dumped text, because json values compare equal whatever order their keys were written
// in, and a plain json would sort them.
TEST(PayloadWriteTest, WritesAllTenKeysInTheirOrder) {
  NotificationPayload p = expected_payload();
  EXPECT_EQ(p.to_json().dump(),
            R"({"id":"n1","channelId":"g1","channelType":2,"title":"群聊","body":"你好",)"
            R"("avatarUrl":"https://a/x.png","avatarText":"群","avatarColor":"#ff0000",)"
            R"("fromUid":"u7","messageId":"9001"})");
  p.avatar_url.reset();
  p.channel_type = -7;
  const nlohmann::ordered_json written = p.to_json();
  // at() throws when the key is absent, so this also proves that an empty address is written as
  // null and not left out.
  EXPECT_TRUE(written.at("avatarUrl").is_null());
  EXPECT_TRUE(written.at("channelType").is_number_integer());
  // Written and read back, the record is unchanged.
  const Result<NotificationPayload> again = NotificationPayload::read_arg(json(written));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, p);
}

class NotifyTest : public WindowAppTest {};

TEST_F(NotifyTest, PushNotificationShowsTheWindowAndEmitsTheCard) {
  window("notify")->visible = true;  // shown again: no change, the card still goes out
  json input = with(without(full_payload(), "avatarUrl"), "extra", true);
  const auto answer = call("push_notification", {{"payload", input}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(app_.operations(), (Ops{"notify.show", "emit.notify notification"}));
  const auto events = app_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "notify");
  EXPECT_EQ(events[0].event, "notification");
  // The event carries the record as written out again, not the caller's input: extra is gone and
  // the absent avatarUrl has become an explicit null.
  EXPECT_EQ(events[0].payload, with(without(full_payload(), "avatarUrl"), "avatarUrl", nullptr));
}

TEST_F(NotifyTest, PushNotificationIgnoresAFailedShowAndAnswersAFailedEmit) {
  // A failed show must neither stop the emit nor turn the answer into an error. The first call
  // also proves that the command takes the array form.
  app_.set_failure("notify.show", "show failed");
  EXPECT_TRUE(call("push_notification", {{"payload", full_array()}}).ok);
  app_.set_failure("emit.notify", "the notify page is gone");
  app_.clear_operations();
  const auto answer = call("push_notification", {{"payload", full_payload()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "the notify page is gone");
  EXPECT_EQ(app_.operations(), (Ops{"notify.show", "emit.notify notification"}));
}

TEST_F(NotifyTest, PushNotificationRefusesABadPayloadBeforeTouchingTheWindow) {
  const auto answer = call("push_notification", {{"payload", without(full_payload(), "fromUid")}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "invalid args `payload` for command `push_notification`: missing field `fromUid`");
  // An empty list means that no show was even attempted, since failed operations are listed too.
  EXPECT_TRUE(app_.operations().empty());
  EXPECT_FALSE(window("notify")->visible);
}

TEST_F(NotifyTest, MissingNotifyWindow) {
  remove_window("notify");
  // Both commands need the window and answer the same error. For push_notification that means
  // nothing is emitted either, although its payload is good.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"push_notification", {{"payload", full_payload()}}},
           {"resize_notify", {{"height", 120}}}}) {
    const auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, "notify window missing") << command;
  }
  // Hiding a window that does not exist counts as done, so this answer is a success.
  const auto hidden = call("hide_notify_window");
  EXPECT_TRUE(hidden.ok);
  EXPECT_EQ(hidden.value, nullptr);
  EXPECT_TRUE(app_.operations().empty());
}

TEST_F(NotifyTest, HideNotifyWindowHidesItAndIgnoresAFailure) {
  window("notify")->visible = true;
  EXPECT_TRUE(call("hide_notify_window").ok);
  EXPECT_FALSE(window("notify")->visible);
  app_.set_failure("notify.hide", "hide failed");
  EXPECT_TRUE(call("hide_notify_window").ok);
  EXPECT_EQ(app_.operations(), (Ops{"notify.hide", "notify.hide"}));
}

TEST_F(NotifyTest, ActivateMainAndOpenBringsMainForwardThenEmits) {
  app_.set_failure("main.unminimize", "failed");  // ignored
  const auto answer = call("activate_main_and_open", {{"channelId", "g1"}, {"channelType", 2}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  // The page hears of the conversation last, after its window is restored, shown and focused. The
  // failed first step must not cut the sequence short.
  EXPECT_EQ(app_.operations(),
            (Ops{"main.unminimize", "main.show", "main.set_focus", "emit.main open-conversation"}));
  ASSERT_EQ(app_.events().size(), 1u);
  EXPECT_EQ(app_.events()[0].target, "main");
  EXPECT_EQ(app_.events()[0].payload, (json{{"channelId", "g1"}, {"channelType", 2}}));
}

TEST_F(NotifyTest, ActivateMainAndOpenWithoutMainStillEmitsAndAnswersAFailedEmit) {
  remove_window("main");
  EXPECT_TRUE(call("activate_main_and_open", {{"channelId", "u1"}, {"channelType", 1}}).ok);
  EXPECT_EQ(app_.operations(), (Ops{"emit.main open-conversation"}));
  app_.set_failure("emit.main", "no listener");
  const auto answer = call("activate_main_and_open", {{"channelId", "u1"}, {"channelType", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "no listener");
}

TEST_F(NotifyTest, ActivateMainAndOpenRefusesChannelTypesThatAreNotI32) {
  for (const json& bad : {json(2.5), json(3000000000LL), json("2")}) {
    const auto answer = call("activate_main_and_open", {{"channelId", "g1"}, {"channelType", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    // rfind from position 0 matches at the very beginning or not at all, so a result of 0 means
    // that the text starts with this prefix. What follows the prefix depends on the bad value.
    EXPECT_EQ(answer.value.get<std::string>().rfind(
                  "invalid args `channelType` for command `activate_main_and_open`: ", 0),
              0u)
        << answer.value;
  }
  EXPECT_TRUE(app_.operations().empty());
}

struct ResizeCase {
  const char* name;
  json height;
  // The window's scale, kept apart from the monitor's own. HalvesRoundAwayFromZero has 1.25 here
  // and 1.0 on the monitor, and its width of 360 * 1.25 = 450 shows which one is used.
  double scale;
  std::optional<platform::Monitor> current;
  std::vector<platform::Monitor> all;  // the first is the primary monitor
  const char* failing;                 // failing operations, comma-free single name or ""
  Ops ops;
};

// Position, size and scale. At scale 1 a 360x120 window goes to x = 1920 - 360 - 12 = 1548 and y =
// 1080 - 120 - 60 = 900, so 12 and 60 are the gaps to the right and bottom edges.
const platform::Monitor kFullHd{{0, 0}, {1920, 1080}, 1.0};
// At scale 1.5 the width is 360 * 1.5 = 540 and the height 100.4 * 1.5 = 150.6, rounded to 151.
// The gaps scale too: x = 2560 - 540 - 18 = 2002 and y = 1440 - 150.6 - 90 = 1199.4, rounded to
// 1199.
const platform::Monitor kQhd{{0, 0}, {2560, 1440}, 1.5};
const platform::Monitor kRightOfIt{{1920, 0}, {1280, 1024}, 1.0};
// The monitor's origin is part of the sum and the result may be negative: -1920 + 1920 - 360 - 12
// = -372. Unsigned arithmetic would wrap here.
const platform::Monitor kLeftOfIt{{-1920, 0}, {1920, 1080}, 1.0};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one of WindowAppTest and make the fixture ambiguous.
class ResizeTest : public WindowAppTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, SizesAndPlacesTheWindow) {
  const ResizeCase& c = GetParam();
  const auto notify = window("notify");
  notify->scale = c.scale;
  notify->monitor = c.current;
  app_.set_monitors(c.all);
  // The first character of "" is the terminating zero, so such a case sets no failure. The pointer
  // itself must not be null.
  if (*c.failing) app_.set_failure(c.failing, "query failed");
  const auto answer = call("resize_notify", {{"height", c.height}});
  // Failed queries, a failed set_size and a missing monitor all end in success: the command falls
  // back or skips a step instead of answering an error.
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(app_.operations(), c.ops);
  EXPECT_FALSE(notify->visible);  // neither shown nor hidden
}

// The position comes from the unrounded height: 100.4 * 1.25 = 125.5 is sized as 126, but y = 1080
// - 125.5 - 75 = 879.5 gives 880, where 126 would give 879. Heights below one become one before
// scaling, so -20 at scale 2 is 2 pixels high. Huge heights stop at the limits of the 32-bit types
// and leave x alone. The primary monitor is asked when the current one is absent or its query
// fails; without either, set_position is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeTest,
    ::testing::Values(
        ResizeCase{"WorkedExample",
                   100.4,
                   1.5,
                   kQhd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 540x151", "notify.current_monitor",
                    "notify.set_position 2002,1199"}},
        ResizeCase{"ScaleOneFullHd",
                   120,
                   1.0,
                   kFullHd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.set_position 1548,900"}},
        ResizeCase{"HalvesRoundAwayFromZero",
                   100.4,
                   1.25,
                   kFullHd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 450x126", "notify.current_monitor",
                    "notify.set_position 1455,880"}},
        ResizeCase{"ZeroHeightCountsAsOne",
                   0,
                   1.0,
                   kFullHd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 360x1", "notify.current_monitor",
                    "notify.set_position 1548,1019"}},
        ResizeCase{"NegativeHeightCountsAsOne",
                   -20,
                   2.0,
                   kFullHd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 720x2", "notify.current_monitor",
                    "notify.set_position 1176,958"}},
        ResizeCase{"HugeHeightIsClamped",
                   1e300,
                   1.5,
                   kQhd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 540x4294967295",
                    "notify.current_monitor", "notify.set_position 2002,-2147483648"}},
        ResizeCase{"InfiniteAfterScalingIsClamped",
                   1e308,
                   4.0,
                   kFullHd,
                   {kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 1440x4294967295",
                    "notify.current_monitor", "notify.set_position 432,-2147483648"}},
        ResizeCase{"FailedScaleQueryMeansOne",
                   120,
                   3.0,
                   kFullHd,
                   {kFullHd},
                   "notify.scale_factor",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.set_position 1548,900"}},
        ResizeCase{"NoCurrentMonitorTakesThePrimary",
                   120,
                   1.0,
                   std::nullopt,
                   {kRightOfIt, kFullHd},
                   "",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.primary_monitor", "notify.set_position 2828,844"}},
        ResizeCase{"FailedCurrentMonitorTakesThePrimary",
                   120,
                   1.0,
                   kFullHd,
                   {kLeftOfIt},
                   "notify.current_monitor",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.primary_monitor", "notify.set_position -372,900"}},
        ResizeCase{"NoMonitorKeepsThePosition",
                   120,
                   1.0,
                   std::nullopt,
                   {},
                   "",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.primary_monitor"}},
        ResizeCase{"FailedPrimaryQueryKeepsThePosition",
                   120,
                   1.0,
                   std::nullopt,
                   {kFullHd},
                   "notify.primary_monitor",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.primary_monitor"}},
        ResizeCase{"FailedSizeStillPlaces",
                   120,
                   1.0,
                   kFullHd,
                   {kFullHd},
                   "notify.set_size",
                   {"notify.scale_factor", "notify.set_size 360x120", "notify.current_monitor",
                    "notify.set_position 1548,900"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotifyTest, ResizeNotifyRefusesAHeightThatIsNotANumber) {
  const auto answer = call("resize_notify", {{"height", "120"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "invalid args `height` for command `resize_notify`: invalid type: string \"120\", "
            "expected f64");
  EXPECT_TRUE(app_.operations().empty());
}

// Converting a double outside the target's range to an integer is undefined behaviour in C++, so
// the helpers must clamp first and convert after.
TEST(NotifyGeometryTest, ConversionsClampBeforeTheyConvert) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // NaN compares false with both limits, so a plain clamp would let it through; it needs a result
  // of its own, zero.
  EXPECT_EQ(shell::round_to_u32(nan), 0u);
  EXPECT_EQ(shell::round_to_u32(-5.0), 0u);
  EXPECT_EQ(shell::round_to_u32(0.5), 1u);
  EXPECT_EQ(shell::round_to_u32(4294967294.6), 4294967295u);
  EXPECT_EQ(shell::round_to_u32(kInf), 4294967295u);
  EXPECT_EQ(shell::round_to_i32(2.5), 3);
  // Halves go away from zero on both sides; rounding to even would give 2 and -2 for this pair.
  EXPECT_EQ(shell::round_to_i32(-2.5), -3);
  EXPECT_EQ(shell::round_to_i32(-kInf), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(shell::round_to_i32(3e9), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(shell::round_to_i32(nan), 0);
  // A zero factor would give a window without size, and a negative, NaN or infinite one no usable
  // pixel count, so these four become 1.0.
  for (const double bad : {0.0, -1.0, nan, kInf}) EXPECT_EQ(shell::usable_scale(bad), 1.0);
  EXPECT_EQ(shell::usable_scale(1.75), 1.75);
  // A scale factor that is not usable gives the 1:1 placement rather than garbage.
  EXPECT_EQ(shell::notify_size(120, shell::usable_scale(nan)), (platform::PhysicalSize{360, 120}));
}

}  // namespace
}  // namespace varnik::testing_support
