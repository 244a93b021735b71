// Single-instance hand-over between two instances in one process: the later one forwards its
// arguments and working folder, the first one runs the callback on its main thread.

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory_app.hpp"
#include "platform/plugins/single_instance.hpp"
#include "platform/single_instance.hpp"
#include "temp_dir.hpp"

namespace varnik::platform {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceTest, LaterClaimHandsItsMessageOver) {
  testing::TempDir dir;
  Result<std::unique_ptr<SingleInstance>> first =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{{"--first"}, "/"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_FALSE((*first)->forwarded());
  std::promise<InstanceMessage> heard;
  (*first)->serve([&heard](InstanceMessage message) { heard.set_value(std::move(message)); });

  Result<std::unique_ptr<SingleInstance>> second = SingleInstance::claim(
      dir.path(), "app", InstanceMessage{{"--flag", "a b", "é"}, "/some/where"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE((*second)->forwarded());

  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const InstanceMessage message = future.get();
  EXPECT_EQ(message.args, (std::vector<std::string>{"--flag", "a b", "é"}));
  EXPECT_EQ(message.cwd, "/some/where");

  // Another name, or the first one gone: a claim of its own.
  Result<std::unique_ptr<SingleInstance>> other =
      SingleInstance::claim(dir.path(), "other", InstanceMessage{});
  ASSERT_TRUE(other);
  EXPECT_FALSE((*other)->forwarded());
  first->reset();
  Result<std::unique_ptr<SingleInstance>> again =
      SingleInstance::claim(dir.path(), "app", InstanceMessage{});
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->forwarded());
}

TEST(SingleInstanceTest, NamesDifferByDataFolder) {
  EXPECT_EQ(instance_name("id", "/a"), instance_name("id", "/a"));
  EXPECT_NE(instance_name("id", "/a"), instance_name("id", "/b"));
  EXPECT_EQ(instance_name("id", "/a").rfind("id-", 0), 0u);
}

TEST(SingleInstanceTest, PluginRunsTheCallbackOnTheMainThread) {
  testing::TempDir dir;
  runtime::Runtime runtime;
  memory::MemoryApp app(builtin_config(), runtime, dir.path() / "data");

  struct Heard {
    std::vector<std::string> args;
    std::string cwd;
    bool on_main = false;
  };
  std::promise<Heard> heard;
  auto plugin = std::make_unique<SingleInstancePlugin>(
      [&heard](App& app, const std::vector<std::string>& args, const std::string& cwd) {
        heard.set_value(Heard{args, cwd, app.is_main_thread()});
      });
  Result<bool> first = plugin->claim(dir.path(), "varnik", dir.path() / "data", {"x"}, "/");
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(*first);
  AppParts parts;
  parts.plugins.push_back(std::move(plugin));
  ASSERT_TRUE(app.start(std::move(parts)));

  SingleInstancePlugin later([](App&, const std::vector<std::string>&, const std::string&) {});
  Result<bool> second =
      later.claim(dir.path(), "varnik", dir.path() / "data", {"--later", "arg"}, "/tmp");
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(*second);

  auto future = heard.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const Heard result = future.get();
  EXPECT_EQ(result.args, (std::vector<std::string>{"--later", "arg"}));
  EXPECT_EQ(result.cwd, "/tmp");
  EXPECT_TRUE(result.on_main);
}

}  // namespace
}  // namespace varnik::platform
