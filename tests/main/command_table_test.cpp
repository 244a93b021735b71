// The assembled command table against the bridge's own list: every command by name, where it
// runs, the shared state it injects, and its argument keys in order with their types. The
// arguments are checked through the dispatcher itself: each key is fed values of every JSON
// kind, and the rejection must be the one its declared type gives (a value the type takes
// moves the check on to the next key). No command body runs.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/records.hpp"
#include "gateway/records.hpp"
#include "main/command_list.hpp"
#include "main/setup.hpp"
#include "main/window/notification_payload.hpp"
#include "platform/command_table.hpp"
#include "platform/memory/memory_app.hpp"
#include "platform/save_scope.hpp"

namespace varnik::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::Runs;

// The reader's reason for a value of the wrong kind, or none when the type takes it.
using Read = std::function<std::optional<std::string>(const json&)>;

struct Arg {
  std::string key;
  Read read;
  bool optional = false;
};

template <class T>
Arg arg(std::string key) {
  Read read = [](const json& value) -> std::optional<std::string> {
    Result<T> read_value = platform::args::Reader<T>::read(value);
    if (read_value) return std::nullopt;
    return read_value.error();
  };
  return Arg{std::move(key), std::move(read), platform::args::is_optional<T>};
}

using Text = std::string;
using OptText = std::optional<std::string>;

struct Command {
  std::string name;
  Runs runs;
  std::string injected;  // "state", "gateway", "app" or "" (nothing)
  std::vector<Arg> args;
};

const std::vector<Command>& bridge_commands() {
  constexpr Runs kMain = Runs::MainThread;
  constexpr Runs kTask = Runs::Task;
  static const std::vector<Command> commands = {
      // windows, tray and notifications
      {"switch_to_login_window", kTask, "app", {}},
      {"switch_to_main_window", kTask, "app", {}},
      {"open_live_window", kTask, "app", {arg<Text>("query"), arg<Text>("title")}},
      {"show_window", kMain, "app", {}},
      {"update_tray", kMain, "app", {arg<std::uint32_t>("unread"), arg<bool>("isFlash")}},
      {"main_window_is_foreground", kMain, "app", {}},
      {"push_notification", kMain, "app", {arg<shell::NotificationPayload>("payload")}},
      {"resize_notify", kMain, "app", {arg<double>("height")}},
      {"hide_notify_window", kMain, "app", {}},
      {"activate_main_and_open",
       kMain,
       "app",
       {arg<Text>("channelId"), arg<std::int32_t>("channelType")}},
      {"take_screenshot", kTask, "", {}},
      // the store
      {"switch_user_data", kTask, "state", {arg<Text>("uid")}},
      {"save_message", kTask, "state", {arg<db::SaveMessageInput>("message")}},
      {"save_messages", kTask, "state", {arg<std::vector<db::SaveMessageInput>>("messages")}},
      {"get_messages",
       kTask,
       "state",
       {arg<Text>("conversationId"), arg<std::int64_t>("limit"), arg<std::int64_t>("offset")}},
      {"delete_message", kTask, "state", {arg<Text>("id"), arg<Text>("clientMsgNo")}},
      {"delete_messages_by_conversation", kTask, "state", {arg<Text>("conversationId")}},
      {"delete_conversation", kTask, "state", {arg<Text>("conversationId")}},
      {"save_conversation", kTask, "state", {arg<db::SaveConversationInput>("conversation")}},
      {"get_all_conversations", kTask, "state", {}},
      {"save_channel_info", kTask, "state", {arg<db::SaveChannelInfoInput>("channelInfo")}},
      {"get_all_channel_infos", kTask, "state", {}},
      {"get_avatar_local_path",
       kTask,
       "state",
       {arg<Text>("channelId"), arg<std::int32_t>("channelType")}},
      {"get_media_paths", kTask, "state", {arg<std::vector<std::string>>("messageIds")}},
      {"update_message_seq_by_client_msg_no",
       kTask,
       "state",
       {arg<Text>("clientMsgNo"), arg<Text>("messageId"), arg<std::int64_t>("messageSeq")}},
      {"get_last_message_seq", kTask, "state", {arg<Text>("conversationId")}},
      {"update_message_status",
       kTask,
       "state",
       {arg<Text>("messageId"), arg<std::int32_t>("status")}},
      {"get_first_gap_seq", kTask, "state", {arg<Text>("conversationId")}},
      {"mark_stale_sending_failed", kTask, "state", {arg<std::int64_t>("olderThanSec")}},
      {"cleanup_ephemeral_game_messages", kTask, "state", {}},
      {"update_image_url", kTask, "state", {arg<Text>("messageId"), arg<Text>("imageUrl")}},
      {"revoke_message",
       kTask,
       "state",
       {arg<Text>("conversationId"), arg<Text>("messageId"), arg<Text>("revoker")}},
      // media and the HTTP bridge
      {"download_image",
       kTask,
       "state",
       {arg<Text>("messageId"), arg<Text>("url"), arg<OptText>("token")}},
      {"ensure_local_image",
       kTask,
       "state",
       {arg<Text>("messageId"), arg<Text>("imageUrl"), arg<OptText>("currentLocalPath"),
        arg<OptText>("token")}},
      {"save_local_image",
       kTask,
       "state",
       {arg<Text>("messageId"), arg<std::vector<std::uint8_t>>("bytes")}},
      {"download_avatar",
       kTask,
       "state",
       {arg<Text>("channelId"), arg<std::int32_t>("channelType"), arg<Text>("url"),
        arg<OptText>("token"), arg<std::optional<bool>>("force")}},
      {"download_video", kTask, "state", {arg<Text>("url")}},
      {"download_voice_base64", kTask, "", {arg<Text>("url")}},
      {"evict_image_cache", kTask, "state", {}},
      {"clear_cache", kTask, "state", {}},
      {"cache_size", kTask, "state", {}},
      {"copy_image_to_clipboard", kTask, "", {arg<Text>("url")}},
      {"save_image_to_path", kTask, "app", {arg<Text>("url")}},
      {"proxy_http_request",
       kTask,
       "",
       {arg<Text>("url"), arg<Text>("method"), arg<Text>("headers"), arg<Text>("body")}},
      {"upload_file_multipart",
       kTask,
       "",
       {arg<Text>("url"), arg<Text>("fileBase64"), arg<Text>("fileName"), arg<Text>("contentType"),
        arg<Text>("token")}},
      {"save_file_from_url",
       kTask,
       "save_scope",
       {arg<Text>("url"), arg<Text>("path"), arg<OptText>("token")}},
      // the gateway
      {"get_gateway_settings", kTask, "gateway", {}},
      {"save_gateway_settings", kTask, "gateway", {arg<gateway::GatewaySettingsInput>("settings")}},
      {"generate_gateway_token", kTask, "gateway", {}},
      {"test_gateway", kTask, "gateway", {}},
      {"get_gateway_status", kTask, "gateway", {}},
      {"gateway_publish_event", kTask, "gateway", {arg<gateway::FrontendGatewayEvent>("event")}},
      {"gateway_resolve_send_request",
       kTask,
       "gateway",
       {arg<gateway::FrontendSendResponse>("response")}},
      {"gateway_resolve_top_group_request",
       kTask,
       "gateway",
       {arg<gateway::FrontendTopGroupResponse>("response")}},
      {"gateway_resolve_group_list_request",
       kTask,
       "gateway",
       {arg<gateway::FrontendGroupListResponse>("response")}},
      {"gateway_resolve_group_member_request",
       kTask,
       "gateway",
       {arg<gateway::FrontendGroupMemberResponse>("response")}},
  };
  return commands;
}

// Values of every JSON kind, at the edges of the integer types.
const std::vector<json>& probes() {
  static const std::vector<json> values = {
      nullptr,
      true,
      1,
      -1,
      1.5,
      json(2147483648LL),
      json(4294967296LL),
      json(9223372036854775808ULL),
      "x",
      json::array(),
      json::array({1}),
      json::array({256}),
      json::array({"x"}),
      json::object(),
  };
  return values;
}

// The dispatcher's rejection for `args` by the declared arguments, or none when all of them
// read (the body would run).
std::optional<std::string> expected_rejection(const Command& command, const json& args) {
  for (const Arg& a : command.args) {
    const auto it = args.find(a.key);
    if (it == args.end()) {
      if (a.optional) continue;
      return platform::invalid_args_text(a.key, command.name,
                                         platform::missing_key_reason(command.name, a.key));
    }
    if (std::optional<std::string> reason = a.read(*it)) {
      return platform::invalid_args_text(a.key, command.name, *reason);
    }
  }
  return std::nullopt;
}

class CommandTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::setenv("VARNIK_GATEWAY_ADDR", "127.0.0.1:0", 1); }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "varnik-table-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    app_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // An app on the memory backend with the whole table, with or without the set-up step (which
  // registers the shared states).
  void start(bool with_setup) {
    app_ = std::make_unique<platform::memory::MemoryApp>(platform::builtin_config(), runtime_,
                                                         dir_ / "data");
    platform::AppParts parts;
    parts.invoke_handler = [this](platform::App& app, platform::Invocation invocation) {
      return table_.dispatch(app, std::move(invocation));
    };
    // The program registers the save dialog's scope beside the set-up step's states.
    if (with_setup) {
      parts.setup = [](platform::App& app) {
        app.states().manage(platform::kSaveScopeKey, std::make_shared<platform::SaveScope>());
        return shell::setup_app(app);
      };
    }
    ASSERT_TRUE(app_->start(std::move(parts)));
  }

  // The rejection text of a call, or a note of what else happened.
  std::string rejection(const std::string& command, const json& args) {
    const auto answer = app_->page_invoke_wait("main", command, args);
    if (!answer) return "<no answer>";
    if (answer->ok) return "<answered " + answer->value.dump() + ">";
    return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
  }

  const platform::CommandTable table_ = build_command_table();
  runtime::Runtime runtime_{2, 1};
  fs::path dir_;
  std::unique_ptr<platform::memory::MemoryApp> app_;
};

TEST_F(CommandTableTest, HoldsExactlyTheBridgesCommandsEachWhereItRuns) {
  std::set<std::string> expected;
  for (const Command& command : bridge_commands()) {
    expected.insert(command.name);
    ASSERT_TRUE(table_.contains(command.name)) << command.name;
    EXPECT_EQ(table_.runs(command.name), command.runs) << command.name;
  }
  EXPECT_EQ(expected.size(), 56u);
  const std::vector<std::string> names = table_.names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

TEST_F(CommandTableTest, InjectsTheStateEachCommandNames) {
  start(/*with_setup=*/false);  // nothing registered
  for (const Command& command : bridge_commands()) {
    SCOPED_TRACE(command.name);
    if (command.injected == "state" || command.injected == "gateway" ||
        command.injected == "save_scope") {
      EXPECT_EQ(rejection(command.name, json::object()),
                platform::state_missing_text(command.injected, command.name));
    } else if (std::optional<std::string> missing = expected_rejection(command, json::object())) {
      // Needs no registered state: the arguments are read, and the first one is missing.
      EXPECT_EQ(rejection(command.name, json::object()), *missing);
    }
  }
}

TEST_F(CommandTableTest, ReadsEachArgumentKeyInOrderWithItsType) {
  start(/*with_setup=*/true);
  for (const Command& command : bridge_commands()) {
    SCOPED_TRACE(command.name);
    json prefix = json::object();  // values the keys before this one take
    for (const Arg& a : command.args) {
      SCOPED_TRACE(a.key);
      for (const json& probe : probes()) {
        json args = prefix;
        args[a.key] = probe;
        const std::optional<std::string> expected = expected_rejection(command, args);
        if (!expected) continue;  // every argument reads: the body would run
        EXPECT_EQ(rejection(command.name, args), *expected) << probe.dump();
      }
      const auto taken = std::find_if(probes().begin(), probes().end(),
                                      [&](const json& probe) { return !a.read(probe); });
      if (taken == probes().end()) break;  // a record: the keys after it are not reached
      prefix[a.key] = *taken;
    }
  }
}

}  // namespace
}  // namespace varnik::commands
