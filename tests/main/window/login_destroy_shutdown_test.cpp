// The delayed login-window destroy and the app's end, in both orders: an app that goes within
// the 500 ms stops and joins the waiting thread first; once the thread has acted, the app goes
// as usual. Run under the sanitizers, a thread that reached the app after it was gone fails
// here.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "main/command_list.hpp"
#include "main/window/delayed_login_destroy.hpp"
#include "main/window/window_fixture.hpp"
#include "platform/command_table.hpp"
#include "platform/memory/memory_app.hpp"

namespace varnik::shell {
namespace {

using namespace std::chrono_literals;

class LoginDestroyShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<platform::memory::MemoryApp>(platform::builtin_config(), runtime_,
                                                         "/nonexistent/varnik-test");
    auto table = std::make_shared<platform::CommandTable>();
    commands::add_window_commands(*table);
    platform::AppParts parts;
    parts.invoke_handler = [table](platform::App& app, platform::Invocation invocation) {
      return table->dispatch(app, std::move(invocation));
    };
    ASSERT_TRUE(app_->start(std::move(parts)));
  }
  void switch_to_main() {
    const auto answer = app_->page_invoke_wait("login", "switch_to_main_window");
    ASSERT_TRUE(answer && answer->ok);
    delay_ = app_->states().get<LoginDestroyDelay>(kLoginDestroyKey);
    ASSERT_TRUE(delay_);
  }

  runtime::Runtime runtime_{1, 1};
  std::unique_ptr<platform::memory::MemoryApp> app_;
  std::shared_ptr<LoginDestroyDelay> delay_;
};

TEST_F(LoginDestroyShutdownTest, AnAppThatGoesWithinTheDelayJoinsTheWaitingThread) {
  // The thread's pause begins once the test lets it, so the app goes within it however slowly
  // the test gets there; the pause itself is the real 500 ms.
  const auto start_pause = std::make_shared<testing_support::Gate>();
  app_->states().manage(
      kLoginDestroyKey,
      std::make_shared<LoginDestroyDelay>([start_pause](const std::stop_token& stop) {
        return start_pause->wait(stop) && LoginDestroyDelay::default_pause(stop);
      }));
  switch_to_main();
  EXPECT_FALSE(delay_->wait_idle(0ms));  // the thread waits
  app_.reset();
  EXPECT_TRUE(delay_->wait_idle(0ms));
  // A thread left running would pause now, then reach the app that has gone: nothing does.
  start_pause->open();
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(delay_->wait_idle(0ms));
  EXPECT_TRUE(delay_->threads().stopped());
}

TEST_F(LoginDestroyShutdownTest, AThreadThatActedFirstLeavesAClearShutDown) {
  switch_to_main();
  ASSERT_TRUE(delay_->wait_idle(5s));
  EXPECT_FALSE(app_->run_on_main([&] { return app_->get_window("login") != nullptr; }));
  app_.reset();
  EXPECT_TRUE(delay_->threads().stopped());
}

}  // namespace
}  // namespace varnik::shell
