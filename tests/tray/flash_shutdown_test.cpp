// The flashing thread and the app's end, in both orders: quitting from the tray while the icon
// flashes stops and joins the thread before the app goes; a thread that has ended leaves
// nothing behind. Run under the sanitizers, a thread that reached the app after it was gone
// fails here.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "main/window/window_fixture.hpp"
#include "platform/memory/memory_app.hpp"
#include "tray/tray.hpp"
#include "tray/tray_state.hpp"

namespace varnik::testing_support {
namespace {

using namespace std::chrono_literals;

class FlashShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<platform::memory::MemoryApp>(platform::builtin_config(), runtime_,
                                                         "/nonexistent/varnik-test");
    ASSERT_TRUE(app_->start(platform::AppParts{}));
    ASSERT_TRUE(app_->run_on_main([&] { return tray::setup_tray(*app_); }));
    state_ = app_->run_on_main([&] { return tray::tray_state(*app_); });
  }
  std::size_t icon_changes() const {
    std::size_t count = 0;
    for (const std::string& op : app_->operations()) count += op.rfind("tray.set_icon", 0) == 0;
    return count;
  }

  runtime::Runtime runtime_{1, 1};
  std::unique_ptr<platform::memory::MemoryApp> app_;
  std::shared_ptr<tray::TrayState> state_;
};

TEST_F(FlashShutdownTest, QuittingWhileFlashingJoinsTheThreadBeforeTheAppGoes) {
  app_->run_on_main([&] { tray::set_tray_state(*app_, 2, true); });
  ASSERT_TRUE(eventually([&] { return icon_changes() >= 1; }));
  app_->run_on_main([&] { tray::on_tray_menu_event(*app_, "quit"); });
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_EQ(state_->running_threads(), 1u);  // still flashing, in its one-second pause

  app_.reset();
  EXPECT_EQ(state_->running_threads(), 0u);
  // Past the thread's next icon change: nothing reaches the app any more.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(state_->running_threads(), 0u);
  // The switch no longer starts anything once the app has shut down.
  EXPECT_FALSE(state_->start_thread([](std::stop_token) {}));
}

TEST_F(FlashShutdownTest, AThreadThatEndedFirstLeavesAClearShutDown) {
  app_->run_on_main([&] { tray::set_tray_state(*app_, 2, true); });
  ASSERT_TRUE(eventually([&] { return icon_changes() >= 1; }));
  app_->run_on_main([&] { tray::set_tray_state(*app_, 0, false); });
  ASSERT_TRUE(state_->wait_no_threads(5s));
  app_.reset();
  EXPECT_EQ(state_->running_threads(), 0u);
}

}  // namespace
}  // namespace varnik::testing_support
