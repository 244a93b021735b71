// The command dispatcher: argument reading at the edges of every type, missing, null and extra
// keys, the first failing key, unknown names, throwing bodies and where bodies run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/command_table.hpp"
#include "platform/memory/memory_app.hpp"

namespace varnik::platform {
namespace {

using nlohmann::json;

// Sends calls from a page named `main` through the invoke handler into one command table and
// compares each answer with a literal value or text. The table converts the arguments, runs the
// body on the main thread or as a task, and hands back an ok flag with a JSON value. The `take_`
// bodies return what they received, so their answers show the conversion itself. The fixture fills
// the table before it starts the app and builds a new table, app and runtime for each test. The
// reply test at the end uses none of these and drives a reply with its own sink.
struct Counter {
  int value = 0;
};

// Echoes what it read, so a test sees the converted value.
template <class T>
json echo(const T& value) {
  // An empty optional turns into JSON null, so a missing key and an explicit null give the same
  // answer. The branch must be chosen at compile time: `*value` would not compile for a plain type
  // such as bool.
  if constexpr (args::is_optional<T>) {
    return value ? json(*value) : json(nullptr);
  } else {
    return json(value);
  }
}

// Holds one command for each argument type, plus commands that throw, use state or report their
// thread. Tests reach them through `call`, as a page would, and not by calling the table directly.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The types after NoState are the body's arguments and pair up in order with the listed keys.
    // A change to one list needs the same change in the other and in the lambda.
    table_.add_main<NoState, std::string>("take_text", {"value"},
                                          [](std::string v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::optional<std::string>>(
        "take_optional_text", {"value"},
        [](std::optional<std::string> v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::int32_t>("take_int32", {"value"},
                                           [](std::int32_t v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::uint32_t>("take_uint32", {"value"},
                                            [](std::uint32_t v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::int64_t>("take_int64", {"value"},
                                           [](std::int64_t v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, double>("take_number", {"value"},
                                     [](double v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, bool>("take_bool", {"value"},
                                   [](bool v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::optional<bool>>(
        "take_optional_bool", {"value"},
        [](std::optional<bool> v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::vector<std::string>>(
        "take_text_list", {"value"},
        [](std::vector<std::string> v) { return CommandResult(echo(v)); });
    table_.add_main<NoState, std::vector<std::uint8_t>>(
        "take_byte_list", {"value"},
        [](std::vector<std::uint8_t> v) { return CommandResult(echo(v)); });
    // Mixes a required text, a required integer and an optional text, so a test can make several
    // keys wrong at once and see which one is reported.
    table_.add_task<NoState, std::string, std::int64_t, std::optional<std::string>>(
        "take_three_keys", {"first", "second", "third"},
        [](std::string a, std::int64_t b, std::optional<std::string> c) -> CommandTask {
          co_return json::array({a, b, c ? json(*c) : json(nullptr)});
        });
    // The return type is written out because a body that only throws would otherwise be deduced as
    // void.
    table_.add_main<NoState>("throw_on_main", {},
                             []() -> CommandResult { throw std::runtime_error("boom"); });
    table_.add_task<NoState>("throw_in_task", {}, []() -> CommandTask {
      throw std::runtime_error("bang");
      // Never reached, but its presence makes the lambda a coroutine. The exception then arises
      // inside the task; without a co_return it would leave the call before any task existed.
      co_return json();
    });
    // The fixture registers no Counter, so this command is rejected until a test adds one. The
    // shared pointer is taken by value and lives in the coroutine frame, which keeps the counter
    // alive while the task runs.
    table_.add_task<StateOf<Counter>>(
        "count_in_state", {},
        [](std::shared_ptr<Counter> c) -> CommandTask { co_return ++c->value; });
    table_.add_main<AppHandle>("where_main_runs", {},
                               [](App& app) { return CommandResult(app.is_main_thread()); });
    table_.add_task<AppHandle>("where_task_runs", {},
                               [](App& app) -> CommandTask { co_return app.is_main_thread(); });

    AppParts parts;
    // Captures the fixture, so calls go to `table_` itself and not to a copy.
    parts.invoke_handler = [this](App& app, Invocation inv) {
      return table_.dispatch(app, std::move(inv));
    };
    // A fatal failure in SetUp makes the test framework skip the test body, so no test calls into
    // an app that did not start.
    ASSERT_TRUE(app_.start(std::move(parts)));
  }

  memory::PageAnswer call(const std::string& command, json args) {
    auto answer = app_.page_invoke_wait("main", command, std::move(args));
    EXPECT_TRUE(answer.has_value()) << command << " never answered";
    return answer.value_or(memory::PageAnswer{false, "no answer"});
  }

  // Declared before `app_`, which takes it in its constructor. Members are destroyed in reverse
  // order, so the runtime also outlives the app.
  runtime::Runtime runtime_{2, 2};
  memory::MemoryApp app_{builtin_config(), runtime_, std::filesystem::temp_directory_path()};
  CommandTable table_;
};

// One row of the table below: the call to make and the exact answer it must give.
struct ArgCase {
  std::string command;
  json args;
  bool ok;
  json expected;  // the echoed value, or the whole rejection text
};

TEST_F(DispatchTest, ReadsEveryArgumentTypeAtItsEdges) {
  // Builds the rejection text shared by the single-key commands. Only the command name and the
  // final cause differ, since their key is `value` throughout.
  const auto reason = [](const std::string& command, const std::string& text) {
    return "invalid args `value` for command `" + command + "`: " + text;
  };
  // Rows sit on both sides of each limit: 2147483647 passes as i32, while 2147483648 is an invalid
  // value. A wrong kind is an invalid type instead, so 2.0 is refused for i32 although it is
  // whole, while the integer 3 is accepted for f64. In the JSON literals, {"a", "b"} is a list of
  // two texts, but {{"k", "v"}} is an object with the key k.
  const std::vector<ArgCase> cases = {
      {"take_text", {{"value", "abc"}}, true, "abc"},
      {"take_text", {{"value", ""}}, true, ""},
      {"take_text",
       {{"value", 5}},
       false,
       reason("take_text", "invalid type: integer `5`, expected a string")},
      {"take_text",
       {{"value", nullptr}},
       false,
       reason("take_text", "invalid type: null, expected a string")},
      {"take_text", json::object(), false,
       reason("take_text", "command take_text missing required key value")},
      {"take_text",
       {{"Value", "wrong case key"}},
       false,
       reason("take_text", "command take_text missing required key value")},
      {"take_optional_text", json::object(), true, nullptr},
      {"take_optional_text", {{"value", nullptr}}, true, nullptr},
      {"take_optional_text", {{"value", "x"}}, true, "x"},
      {"take_optional_text",
       {{"value", true}},
       false,
       reason("take_optional_text", "invalid type: boolean `true`, expected a string")},
      {"take_int32", {{"value", 2147483647}}, true, 2147483647},
      {"take_int32", {{"value", -2147483648LL}}, true, -2147483648LL},
      {"take_int32",
       {{"value", 2147483648LL}},
       false,
       reason("take_int32", "invalid value: integer `2147483648`, expected i32")},
      {"take_int32",
       {{"value", 2.5}},
       false,
       reason("take_int32", "invalid type: floating point `2.5`, expected i32")},
      {"take_int32",
       {{"value", 2.0}},
       false,
       reason("take_int32", "invalid type: floating point `2.0`, expected i32")},
      {"take_int32",
       {{"value", "7"}},
       false,
       reason("take_int32", "invalid type: string \"7\", expected i32")},
      {"take_uint32", {{"value", 0}}, true, 0},
      {"take_uint32", {{"value", 4294967295LL}}, true, 4294967295LL},
      {"take_uint32",
       {{"value", 4294967296LL}},
       false,
       reason("take_uint32", "invalid value: integer `4294967296`, expected u32")},
      {"take_uint32",
       {{"value", -1}},
       false,
       reason("take_uint32", "invalid value: integer `-1`, expected u32")},
      {"take_int64", {{"value", INT64_MAX}}, true, INT64_MAX},
      {"take_int64", {{"value", INT64_MIN}}, true, INT64_MIN},
      {"take_int64",
       {{"value", 9223372036854775808ULL}},
       false,
       reason("take_int64", "invalid value: integer `9223372036854775808`, expected i64")},
      {"take_int64",
       {{"value", 1e3}},
       false,
       reason("take_int64", "invalid type: floating point `1000.0`, expected i64")},
      {"take_number", {{"value", 2.5}}, true, 2.5},
      {"take_number", {{"value", 3}}, true, 3.0},
      {"take_number",
       {{"value", "3"}},
       false,
       reason("take_number", "invalid type: string \"3\", expected f64")},
      {"take_bool", {{"value", false}}, true, false},
      {"take_bool",
       {{"value", 0}},
       false,
       reason("take_bool", "invalid type: integer `0`, expected a boolean")},
      {"take_optional_bool", json::object(), true, nullptr},
      {"take_optional_bool", {{"value", nullptr}}, true, nullptr},
      {"take_optional_bool", {{"value", true}}, true, true},
      {"take_text_list", {{"value", json::array()}}, true, json::array()},
      {"take_text_list", {{"value", {"a", "b"}}}, true, {"a", "b"}},
      {"take_text_list",
       {{"value", {"a", 1}}},
       false,
       reason("take_text_list", "invalid type: integer `1`, expected a string")},
      {"take_text_list",
       {{"value", "a"}},
       false,
       reason("take_text_list", "invalid type: string \"a\", expected a sequence")},
      {"take_text_list",
       {{"value", {{"k", "v"}}}},
       false,
       reason("take_text_list", "invalid type: map, expected a sequence")},
      {"take_byte_list", {{"value", {0, 255}}}, true, {0, 255}},
      {"take_byte_list",
       {{"value", {256}}},
       false,
       reason("take_byte_list", "invalid value: integer `256`, expected u8")},
      {"take_byte_list",
       {{"value", {-1}}},
       false,
       reason("take_byte_list", "invalid value: integer `-1`, expected u8")},
  };
  for (const ArgCase& c : cases) {
    // The rows share the same two checks, so the command and its arguments are added to any
    // failure message to tell which row failed.
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const memory::PageAnswer answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok);
    // JSON numbers compare by value across signed and unsigned storage, so an echoed u32 equals
    // the signed literal 4294967295.
    EXPECT_EQ(answer.value, c.expected);
  }
}

TEST_F(DispatchTest, ReportsTheFirstFailingKeyAndIgnoresExtraKeys) {
  // Both `first` and `second` are wrong: the first declared one is named.
  memory::PageAnswer answer = call("take_three_keys", {{"first", 1}, {"second", "x"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "invalid args `first` for command `take_three_keys`: invalid type: integer `1`, "
            "expected a string");

  // Here `second` is missing and `third` has the wrong type. The missing key is named because it
  // is declared earlier; the kind of fault does not matter.
  answer = call("take_three_keys", {{"first", "a"}, {"third", 3}});
  EXPECT_EQ(answer.value,
            "invalid args `second` for command `take_three_keys`: command take_three_keys "
            "missing required key second");

  // The undeclared `extra` key causes no rejection, and the absent optional `third` comes back as
  // null in the last place.
  answer = call("take_three_keys", {{"first", "a"}, {"second", 2}, {"extra", {1, 2}}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, json::array({"a", 2, nullptr}));
}

TEST_F(DispatchTest, UnknownAndWrongCaseNamesAreRejectedNamingTheCommand) {
  // Names match by exact case: `take_text` is registered, yet two other spellings of it are
  // refused. The text repeats the name just as it was sent.
  for (const std::string name : {"no_such_command", "Take_Text", "TAKE_TEXT", ""}) {
    const memory::PageAnswer answer = call(name, {{"value", "x"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "command " + name + " not found");
  }
}

// Covers both ways a body can throw: straight from a main-thread function and inside a coroutine.
// Each gives the command name followed by the exception's own text.
TEST_F(DispatchTest, ThrowingBodiesRejectInsteadOfHanging) {
  memory::PageAnswer answer = call("throw_on_main", json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "command throw_on_main failed: boom");
  answer = call("throw_in_task", json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "command throw_in_task failed: bang");
}

TEST_F(DispatchTest, InjectsRegisteredStateAndRejectsWhenItIsMissing) {
  // The table was filled and the app started without this state, so its absence shows up only as a
  // rejection of the call.
  memory::PageAnswer answer = call("count_in_state", json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "state not managed for field `state` on command `count_in_state`");

  // Registering after the start is enough, because the state is looked up when the command is
  // called. The key must be `state`, the field named in the rejection above.
  app_.states().manage("state", std::make_shared<Counter>());
  EXPECT_EQ(call("count_in_state", json::object()).value, 1);
  // The second call gives 2 because both calls raise the value in the same shared object.
  EXPECT_EQ(call("count_in_state", json::object()).value, 2);
}

TEST_F(DispatchTest, MainThreadCommandsRunOnMainAndTasksOnTheRuntime) {
  EXPECT_EQ(call("where_main_runs", json::object()).value, true);
  EXPECT_EQ(call("where_task_runs", json::object()).value, false);
  // The table can also tell where a command runs without calling it, and this must agree with what
  // the bodies observed.
  EXPECT_EQ(table_.runs("where_main_runs"), Runs::MainThread);
  EXPECT_EQ(table_.runs("where_task_runs"), Runs::Task);
}

TEST(ReplyTest, AnswersOnceAndADroppedReplyRejectsWithItsDropText) {
  std::vector<std::pair<bool, json>> answers;
  // Holds `answers` by reference, so the vector is declared first and outlives both replies,
  // including the one that answers from its destructor.
  const auto sink = [&](bool ok, json value) { answers.emplace_back(ok, std::move(value)); };
  {
    // Only the first resolve reaches the sink. The second resolve, the late reject and the
    // destructor at the end of the block add nothing.
    Reply reply(sink, "dropped");
    reply.resolve(1);
    reply.resolve(2);
    reply.reject("late");
  }
  {
    Reply reply(sink, "dropped");
    // The move passes on the duty to answer. When the block ends, `moved` rejects with the drop
    // text and the moved-from reply stays silent.
    Reply moved = std::move(reply);
  }
  // One answer from each block makes two. This check is fatal because the next lines index into
  // the vector.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], std::make_pair(true, json(1)));
  EXPECT_EQ(answers[1], std::make_pair(false, json("dropped")));
}

}  // namespace
}  // namespace varnik::platform
