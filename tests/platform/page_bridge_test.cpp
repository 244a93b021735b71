// The page bridge on the memory backend: invokes and their one answer, capability checks of
// window and plug-in operations, and the routing of page emits.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory_app.hpp"
#include "platform/page_bridge.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

using memory::MemoryApp;
using nlohmann::json;
using namespace std::chrono_literals;

// Runs the main queue until `done` holds or twenty seconds pass; whether it holds.
template <class Done>
bool drain_until(MemoryApp& app, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    app.drain_main();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
}

// A plug-in that answers every operation with its name and arguments.
class EchoPlugin final : public Plugin {
 public:
  explicit EchoPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void call(App&, std::string_view operation, const json& args, std::string_view,
            Reply reply) override {
    reply.resolve({{"op", operation}, {"args", args}});
  }

 private:
  std::string name_;
};

bool handle(App& app, Invocation invocation) {
  if (invocation.command == "echo") {
    invocation.reply.resolve(invocation.args);
    return true;
  }
  if (invocation.command == "fail") {
    invocation.reply.reject("boom");
    return true;
  }
  if (invocation.command == "twice") {
    invocation.reply.resolve(1);
    invocation.reply.resolve(2);
    return true;
  }
  if (invocation.command == "later") {
    // Answered from another thread, as a task's answer is.
    std::thread([reply = std::move(invocation.reply)]() mutable {
      reply.resolve("done");
    }).detach();
    return true;
  }
  if (invocation.command == "drop") return true;  // the reply goes unanswered
  (void)app;
  return false;
}

class PageBridgeTest : public ::testing::Test {
 protected:
  PageBridgeTest() : app_(builtin_config(), runtime_, dir_.path()) {
    AppParts parts;
    parts.plugins.push_back(std::make_unique<EchoPlugin>("notification"));
    parts.plugins.push_back(std::make_unique<EchoPlugin>("shell"));
    parts.invoke_handler = [this](App& app, Invocation invocation) {
      if (invocation.command != "held") return handle(app, std::move(invocation));
      // Answered when the test says so, as a slow task's answer is.
      held_.push_back(std::move(invocation.reply));
      return true;
    };
    EXPECT_TRUE(app_.start(std::move(parts)));
  }

  // Posts `message` from the page of `label` and waits for the page's deliveries to grow.
  std::vector<std::string> send(const std::string& label, const json& message,
                                std::size_t expect_more = 1) {
    return send_text(label, message.dump(), expect_more);
  }

  // Posts the text `text` as it is, as send does.
  std::vector<std::string> send_text(const std::string& label, const std::string& text,
                                     std::size_t expect_more = 1) {
    const std::size_t before = app_.page_deliveries(label).size();
    app_.page_message(label, text);
    std::vector<std::string> items;
    if (!drain_until(app_, [&] {
          items = app_.page_deliveries(label);
          return items.size() >= before + expect_more;
        })) {
      return {};
    }
    return std::vector<std::string>(items.begin() + static_cast<long>(before), items.end());
  }

  std::string answer_of(const std::string& label, const json& message) {
    const std::vector<std::string> items = send(label, message);
    return items.empty() ? "<no answer>" : items.front();
  }

  runtime::Runtime runtime_;
  testing::TempDir dir_;
  MemoryApp app_;
  // The replies of "held", filled on the main thread; they go before the app they answer to.
  std::vector<Reply> held_;
};

TEST_F(PageBridgeTest, InvokeAnswersOnceWithTheResultOrTheErrorText) {
  struct Case {
    std::string cmd;
    json args;
    std::string item;
  };
  const std::vector<Case> cases = {
      {"echo", {{"x", 1}, {"s", "é"}}, answer_item(1, true, json{{"x", 1}, {"s", "é"}})},
      {"fail", json::object(), answer_item(1, false, "boom")},
      {"nope", json::object(), answer_item(1, false, "command nope not found")},
      {"drop", json::object(), answer_item(1, false, unknown_command_text("drop"))},
      {"later", json::object(), answer_item(1, true, "done")},
      {"twice", json::object(), answer_item(1, true, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const std::vector<std::string> items =
        send("login", {{"id", 1}, {"kind", "invoke"}, {"cmd", c.cmd}, {"args", c.args}});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front(), c.item);
  }
  // No second answer of "twice" arrives later.
  app_.drain_main();
  EXPECT_EQ(app_.page_deliveries("login").size(), cases.size());
}

// The page's ids start at 1 on every load: an answer that the page before a reload asked for
// (a download that takes its time) must not settle the new page's call of the same id, nor keep
// that call's own answer from it. Answers name the calling page's token.
TEST_F(PageBridgeTest, AnAnswerGoesOnlyToThePageThatMadeTheCall) {
  const auto call = [](std::int64_t id, const std::string& page, const std::string& cmd) {
    return json{{"id", id}, {"page", page}, {"kind", "invoke"}, {"cmd", cmd}};
  };
  app_.page_message("main", call(1, "old", "held").dump());
  app_.page_message("main", call(2, "old", "held").dump());
  app_.page_message("main", call(3, "old", "held").dump());
  app_.drain_main();
  ASSERT_EQ(held_.size(), 3u);
  ASSERT_TRUE(app_.run_on_main([&] { return app_.memory_window("main")->reload(); }));

  EXPECT_EQ(answer_of("main", call(1, "new", "echo")), answer_item(1, true, json::object(), "new"));
  app_.page_message("main", call(2, "new", "held").dump());
  app_.drain_main();
  ASSERT_EQ(held_.size(), 4u);
  // The old page's answers come late: a result, an error, a reply dropped unanswered.
  held_[0].resolve("STALE");
  held_[1].reject("stale failure");
  held_[2] = Reply();
  held_[3].resolve("fresh");
  app_.drain_main();
  EXPECT_EQ(app_.page_deliveries("main"),
            (std::vector<std::string>{answer_item(1, true, json::object(), "new"),
                                      answer_item(2, true, "fresh", "new")}));
}

TEST_F(PageBridgeTest, DeliveriesCarryJsonAndReplaceInvalidUtf8) {
  EXPECT_EQ(answer_item(7, true, {{"a", nullptr}}, "9f0c"), "[7,true,{\"a\":null},\"9f0c\"]");
  EXPECT_EQ(answer_item(8, false, "boom"), "[8,false,\"boom\",\"\"]");
  EXPECT_EQ(event_item("open-conversation", {{"id", "x\"y"}}),
            "[\"open-conversation\",{\"id\":\"x\\\"y\"}]");
  EXPECT_EQ(json_text(std::string("a\xff")), "\"a\xEF\xBF\xBD\"");
  // Integers keep every digit in the text (the page reads them as its JSON.parse does); a
  // payload's keys keep their written order.
  EXPECT_EQ(event_item("e", nlohmann::ordered_json{{"z", 18446744073709551615ULL},
                                                   {"a", std::int64_t{-9223372036854775807 - 1}}}),
            "[\"e\",{\"z\":18446744073709551615,\"a\":-9223372036854775808}]");
  EXPECT_EQ(answer_item(1, true,
                        std::string("a\xff"
                                    "b\x01")),
            "[1,true,\"a\xEF\xBF\xBD"
            "b\\u0001\",\"\"]");
  // The memory backend takes only what the page's JSON.parse reads whole.
  EXPECT_FALSE(app_.run_on_main(
      [&] { return static_cast<bool>(app_.memory_window("login")->deliver("[1,true,")); }));
  EXPECT_TRUE(app_.page_deliveries("login").empty());
}

// The size of an answer is known before it is written: the same count as the text written.
TEST(JsonTextSizeTest, CountsWhatJsonTextWrites) {
  using nlohmann::ordered_json;
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  const std::vector<ordered_json> values = {
      nullptr,
      true,
      -12345678901234,
      0.1,
      1e300,
      "",
      std::string("\x01\x1f\b\t\n\f\r\"\\/\x7f"),
      "中文 和 emoji \xF0\x9F\x98\x80",
      ordered_json::array(),
      ordered_json::object(),
      {{"status", 200}, {"body", "a\u0001b"}, {"list", {1, "x", nullptr, {{"k", "v"}}}}},
  };
  for (const ordered_json& value : values) {
    EXPECT_EQ(json_text_size(value), json_text(value).size()) << json_text(value);
  }
  // Bad UTF-8: never less than what is written.
  for (const std::string& bad :
       {std::string("\xC0\x80"), std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80"),
        std::string("a\xE4\xB8"), every_byte}) {
    EXPECT_GE(json_text_size(bad), json_text(bad).size());
  }
}

TEST_F(PageBridgeTest, BridgeScriptCarriesTheLabel) {
  Config config;
  config.api_base = "http://127.0.0.1:9/v1/\"x";
  config.gateway_default_token = "build-default-token";
  const std::string script = page_bridge_script("notify", config, "0123abcd");
  EXPECT_NE(script.find("const label = \"notify\";"), std::string::npos);
  EXPECT_NE(script.find("const apiBase = \"http://127.0.0.1:9/v1/\\\"x\";"), std::string::npos);
  EXPECT_NE(script.find("const gatewayDefaultToken = \"build-default-token\";"), std::string::npos);
  EXPECT_EQ(script.find("__VARNIK_LABEL__"), std::string::npos);
  EXPECT_EQ(script.find("__VARNIK_API_BASE__"), std::string::npos);
  EXPECT_EQ(script.find("__VARNIK_GATEWAY_DEFAULT_TOKEN__"), std::string::npos);
  EXPECT_NE(script.find("const bridgeKey = \"0123abcd\";"), std::string::npos);
  EXPECT_EQ(script.find("__VARNIK_BRIDGE_KEY__"), std::string::npos);
  EXPECT_NE(script.find("__VARNIK__"), std::string::npos);
  EXPECT_NE(script.find("const restored = false;"), std::string::npos);
  EXPECT_EQ(script.find("__VARNIK_RESTORED__"), std::string::npos);
  EXPECT_NE(page_bridge_script("login", config, "0123abcd", true).find("const restored = true;"),
            std::string::npos);
}

TEST_F(PageBridgeTest, OnlyMessagesWithTheWindowsKeyAreHeard) {
  EXPECT_EQ(keyed_message("k3y{\"kind\":\"emit\"}", "k3y"), "{\"kind\":\"emit\"}");
  EXPECT_EQ(keyed_message("{\"kind\":\"emit\"}", "k3y"), std::nullopt);
  EXPECT_EQ(keyed_message("k3{\"kind\":\"emit\"}", "k3y"), std::nullopt);
  EXPECT_EQ(keyed_message("{\"kind\":\"emit\"}", ""), std::nullopt);
}

TEST_F(PageBridgeTest, WindowOperationsRunOnTheCallerWhenGranted) {
  app_.clear_operations();
  EXPECT_EQ(answer_of("login", {{"id", 2}, {"kind", "window"}, {"op", "show"}}),
            answer_item(2, true, nullptr));
  EXPECT_EQ(answer_of("main", {{"id", 3}, {"kind", "window"}, {"op", "is_maximized"}}),
            answer_item(3, true, false));
  EXPECT_EQ(answer_of("main", {{"id", 4},
                               {"kind", "window"},
                               {"op", "set_fullscreen"},
                               {"args", {{"fullscreen", true}}}}),
            answer_item(4, true, nullptr));
  const std::vector<std::string> ops = app_.operations();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "login.show"), ops.end());
  EXPECT_NE(std::find(ops.begin(), ops.end(), "main.set_fullscreen true"), ops.end());
  EXPECT_TRUE(app_.memory_window("login")->visible);
  EXPECT_FALSE(app_.memory_window("main")->visible);

  app_.set_failure("login.hide", "no display");
  EXPECT_EQ(answer_of("login", {{"id", 5}, {"kind", "window"}, {"op", "hide"}}),
            answer_item(5, false, "no display"));
}

TEST_F(PageBridgeTest, CapabilityRefusesWindowAndPluginOperations) {
  WindowConfig other;
  other.label = "other";  // not covered by main-capability
  ASSERT_TRUE(app_.run_on_main([&] { return app_.build_window(other); }));
  app_.clear_operations();

  EXPECT_EQ(answer_of("other", {{"id", 1}, {"kind", "window"}, {"op", "show"}}),
            answer_item(1, false, "window.show not allowed on window other"));
  // Granted to nobody: an operation the capability does not list.
  EXPECT_EQ(answer_of("login", {{"id", 2}, {"kind", "window"}, {"op", "set_size"}}),
            answer_item(2, false, "window.set_size not allowed on window login"));
  // The shell plug-in is registered but nothing is granted on it.
  EXPECT_EQ(
      answer_of("login", {{"id", 3}, {"kind", "plugin"}, {"plugin", "shell"}, {"op", "open"}}),
      answer_item(3, false, "shell.open not allowed on window login"));
  EXPECT_EQ(
      answer_of("other",
                {{"id", 4}, {"kind", "plugin"}, {"plugin", "notification"}, {"op", "notify"}}),
      answer_item(4, false, "notification.notify not allowed on window other"));
  const std::vector<std::string> ops = app_.operations();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "other.show"), 0);

  // Granted: reaches the plug-in with its arguments.
  EXPECT_EQ(answer_of("login", {{"id", 5},
                                {"kind", "plugin"},
                                {"plugin", "notification"},
                                {"op", "notify"},
                                {"args", {{"title", "t"}}}}),
            answer_item(5, true, {{"op", "notify"}, {"args", {{"title", "t"}}}}));
  // Granted but not registered.
  EXPECT_EQ(
      answer_of("login", {{"id", 6}, {"kind", "plugin"}, {"plugin", "http"}, {"op", "fetch"}}),
      answer_item(6, false, "plugin http not found"));
}

TEST_F(PageBridgeTest, APageThatHoldsClosesIsHandedThemFirstAndLetsThemGoOn) {
  const std::string asked = event_item("varnik://close-requested", json::object());
  int requests = 0;
  app_.run_on_main([&] {
    // The main window's own rule: a close request hides it.
    app_.memory_window("main")->on_event([&](WindowEvent& event) {
      if (event.kind() != WindowEventKind::CloseRequested) return;
      ++requests;
      event.prevent_close();
    });
  });
  const auto user_close = [&](const std::string& label) {
    app_.run_on_main([&] { app_.memory_window(label)->raise(WindowEventKind::CloseRequested); });
  };
  const auto deliveries_of = [&](const std::string& label) {
    const std::vector<std::string> all = app_.page_deliveries(label);
    return std::count(all.begin(), all.end(), asked);
  };

  EXPECT_EQ(
      answer_of("main",
                {{"id", 1}, {"kind", "window"}, {"op", "hold_close"}, {"args", {{"hold", true}}}}),
      answer_item(1, true, nullptr));
  user_close("main");
  EXPECT_EQ(deliveries_of("main"), 1);
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(answer_of("main", {{"id", 2}, {"kind", "window"}, {"op", "finish_close"}}),
            answer_item(2, true, nullptr));
  EXPECT_EQ(requests, 1);
  // Finishing again lets nothing more go on.
  EXPECT_EQ(answer_of("main", {{"id", 3}, {"kind", "window"}, {"op", "finish_close"}}),
            answer_item(3, true, nullptr));
  EXPECT_EQ(requests, 1);

  // The page's own close takes the same road; asked again while the page is at it, the close
  // goes on at once.
  EXPECT_EQ(send("main", {{"id", 4}, {"kind", "window"}, {"op", "close"}}, 2),
            (std::vector<std::string>{asked, answer_item(4, true, nullptr)}));
  EXPECT_EQ(deliveries_of("main"), 2);
  EXPECT_EQ(requests, 1);
  user_close("main");
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(deliveries_of("main"), 2);

  // A reloaded page holds nothing; a page that lets go is not asked.
  app_.run_on_main([&] { app_.memory_window("main")->page_gone(); });
  user_close("main");
  EXPECT_EQ(requests, 3);
  (void)answer_of(
      "main", {{"id", 5}, {"kind", "window"}, {"op", "hold_close"}, {"args", {{"hold", true}}}});
  (void)answer_of(
      "main", {{"id", 6}, {"kind", "window"}, {"op", "hold_close"}, {"args", {{"hold", false}}}});
  user_close("main");
  EXPECT_EQ(requests, 4);
  EXPECT_EQ(deliveries_of("main"), 2);
  EXPECT_FALSE(app_.memory_window("main")->destroyed);

  // Without a rule that prevents it, the close the page lets go on destroys the window.
  (void)answer_of(
      "login", {{"id", 7}, {"kind", "window"}, {"op", "hold_close"}, {"args", {{"hold", true}}}});
  user_close("login");
  EXPECT_EQ(deliveries_of("login"), 1);
  EXPECT_TRUE(app_.memory_window("login"));
  app_.page_message("login", json{{"id", 8}, {"kind", "window"}, {"op", "finish_close"}}.dump());
  EXPECT_TRUE(drain_until(app_, [&] { return !app_.memory_window("login"); }));

  EXPECT_EQ(answer_of("main", {{"id", 9}, {"kind", "window"}, {"op", "hold_close"}}),
            answer_item(9, false, "window.hold_close needs a boolean `hold`"));
  WindowConfig other;
  other.label = "other";  // not covered by main-capability
  ASSERT_TRUE(app_.run_on_main([&] { return app_.build_window(other); }));
  EXPECT_EQ(
      answer_of("other",
                {{"id", 10}, {"kind", "window"}, {"op", "hold_close"}, {"args", {{"hold", true}}}}),
      answer_item(10, false, "window.hold_close not allowed on window other"));
}

TEST_F(PageBridgeTest, EmitsGoToTheirTargetsWhenGranted) {
  WindowConfig other;
  other.label = "other";
  ASSERT_TRUE(app_.run_on_main([&] { return app_.build_window(other); }));
  app_.clear_operations();

  app_.page_message("login",
                    json{{"kind", "emit"}, {"event", "hello"}, {"payload", {{"n", 1}}}}.dump());
  app_.page_message("main",
                    json{{"kind", "emit"}, {"event", "to-login"}, {"target", "login"}}.dump());
  app_.page_message("other", json{{"kind", "emit"}, {"event", "refused"}}.dump());
  app_.drain_main();

  const std::vector<memory::EmittedEvent> events = app_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].target, "*");
  EXPECT_EQ(events[0].event, "hello");
  EXPECT_EQ(events[0].payload, json({{"n", 1}}));
  EXPECT_EQ(events[1].target, "login");
  EXPECT_EQ(events[1].event, "to-login");
  EXPECT_TRUE(events[1].payload.is_null());
}

TEST_F(PageBridgeTest, MalformedMessagesAreDroppedOrRejected) {
  app_.page_message("login", "not json");
  app_.page_message("login", R"({"kind":"invoke","cmd":"echo"})");  // no id: nobody to answer
  app_.drain_main();
  EXPECT_TRUE(app_.page_deliveries("login").empty());

  EXPECT_EQ(answer_of("login", {{"id", 9}, {"kind", "invoke"}, {"cmd", 5}}),
            answer_item(9, false, "invalid invoke message"));
  EXPECT_EQ(answer_of("login", {{"id", 10}, {"kind", "teleport"}}),
            answer_item(10, false, "unknown message kind teleport"));
}

// The page's JSON.stringify writes a lone surrogate as an escape the reader refuses; the call it
// made still gets its answer, as does one whose message names no kind.
TEST_F(PageBridgeTest, AMessageThatCannotBeReadIsRefusedWhereItsCallCanBeFound) {
  const std::string refused = "invalid page message";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"kind":"invoke","cmd":"echo","args":{"id":5,"text":"a\ud83db"},"id":3,"page":"p1"})",
       answer_item(3, false, refused, "p1")},
      {R"({"kind":"plugin","plugin":"shell","op":"open","args":{"\udc00":1},"id":4,"page":"p1"})",
       answer_item(4, false, refused, "p1")},
      {R"({"kind":"invoke","cmd":"echo","args":{"s":"\ud83d"},"id":5})",
       answer_item(5, false, refused, "")},
      {R"({"id":6,"page":"p1","args":{}})", answer_item(6, false, refused, "p1")},
      {R"({"id":7,"page":"p1","kind":null})", answer_item(7, false, refused, "p1")},
  };
  for (const auto& [text, item] : cases) {
    SCOPED_TRACE(text);
    const std::vector<std::string> items = send_text("login", text);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front(), item);
  }
  // Without an id there is nobody to answer.
  app_.page_message("login", R"({"kind":"emit","event":"e","payload":"\ud83d"})");
  app_.page_message("login", R"({"kind":"invoke","args":{"id":8},"page":"\ud83d"})");
  app_.drain_main();
  EXPECT_EQ(app_.page_deliveries("login").size(), cases.size());
}

}  // namespace
}  // namespace varnik::platform
