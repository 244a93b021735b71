/*
 * Runs the plugin's fetch call against a scripted local server and checks both sides of the
 * exchange: the JSON handed back to the caller and the request the server recorded. The fixture
 * points the app's API base at that server, starts the app, and turns the callback-style reply
 * into a blocking call. Refusals are checked by their exact error text, since that text is the
 * reply value when a call fails.
 */
#include "platform/plugins/http_plugin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "net/base64.hpp"
#include "platform/memory/memory_app.hpp"
#include "test_server.hpp"

namespace varnik::platform {
namespace {

using nlohmann::json;

class HttpPluginTest : public ::testing::Test {
 protected:
  // The server member is already listening here, because its port has to be known before the
  // config can name it.
  HttpPluginTest()
      : api_([](const test::RecordedRequest& request, std::size_t) {
          if (request.target == "/away") return test::redirect(302, "http://localhost:1/x");
          return test::respond(201, "caf\xc3\xa9", {"X-Reply: yes"});
        }) {
    Config config = builtin_config();
    config.api_base = api_.url("/v1/");
    app_ = std::make_unique<memory::MemoryApp>(config, runtime_,
                                               std::filesystem::temp_directory_path());
    EXPECT_TRUE(app_->start(AppParts{}));
  }

  memory::PageAnswer fetch(json args, std::string label = "main") {
    // The callback shares ownership of the promise, so the promise lives as long as the callback
    // does, and the lambda stays copyable although a promise is not.
    auto promise = std::make_shared<std::promise<memory::PageAnswer>>();
    auto future = promise->get_future();
    Reply reply(
        [promise](bool ok, json value) {
          promise->set_value({ok, std::move(value)});
        },
        "dropped");
    plugin_.call(*app_, "fetch", args, label, std::move(reply));
    return future.get();
  }

  runtime::Runtime runtime_{2, 1};
  test::TestServer api_;
  HttpPlugin plugin_;
  std::unique_ptr<memory::MemoryApp> app_;
};

TEST_F(HttpPluginTest, FetchAnswersThePageShapes) {
  auto answer =
      fetch({{"url", api_.url("/v1/users")},
             {"method", "post"},
             {"headers", json::array({json::array({"token", "t"}),
                                      json::array({"Content-Type", "application/json"})})},
             {"body", net::base64_encode(std::string("{}"))},
             {"timeoutMs", 5000}});
  ASSERT_TRUE(answer.ok) << answer.value;
  // The server has no reason text for 201 and sends "201 Status", so the "Created" expected below
  // must come from the code and not from the wire.
  EXPECT_EQ(answer.value["status"], 201);
  EXPECT_EQ(answer.value["statusText"], "Created");
  EXPECT_EQ(answer.value["url"], api_.url("/v1/users"));
  EXPECT_EQ(answer.value["body"], net::base64_encode(std::string("caf\xc3\xa9")));
  // The scripted header comes first because respond() writes extra headers ahead of Content-Length
  // and Connection.
  EXPECT_EQ(answer.value["headers"][0], json::array({"X-Reply", "yes"}));
  // The session records a request before it answers, so once fetch has returned the entry is
  // there.
  const auto request = api_.requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("token"), "t");
  EXPECT_EQ(request.body, "{}");
}

TEST_F(HttpPluginTest, RefusesWhatTheScopeOrTheClientRefuses) {
  EXPECT_EQ(fetch({{"url", "ftp://files.example/x"}}).value,
            "url not allowed on the configured scope: ftp://files.example/x");
  EXPECT_EQ(fetch({{"url", "file:///etc/passwd"}}).value, "builder error");
  // The label takes part in the decision: the same URL under "main" gives different errors in the
  // cases below.
  EXPECT_EQ(fetch({{"url", api_.url("/")}}, "stranger").value,
            "url not allowed on the configured scope: " + api_.url("/"));
  // Bodies travel as base64, which comes in groups of four characters; "AB" lacks its "==".
  EXPECT_EQ(fetch({{"url", api_.url("/")}, {"body", "AB"}}).value, "Invalid padding");
  EXPECT_EQ(
      fetch({{"url", api_.url("/")}, {"headers", json::array({json::array({"X", "a\nb"})})}}).value,
      "builder error");
  EXPECT_FALSE(fetch({{"url", api_.url("/")}, {"headers", "x"}}).ok);
  EXPECT_TRUE(http_scope_allows(app_->config(), "login", "https://any.example/"));
}

}  // namespace
}  // namespace varnik::platform
