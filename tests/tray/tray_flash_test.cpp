// Flashing: the switch's state machine with a hand-driven clock, episodes that overlap when
// the switch goes off and on quickly, a thread that cannot start, and the update_tray command.

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "main/window/window_fixture.hpp"
#include "platform/app_icon.hpp"
#include "tray/tray.hpp"
#include "tray/tray_icons.hpp"
#include "tray/tray_state.hpp"

namespace varnik::testing_support {
namespace {

using Ops = std::vector<std::string>;
using Lines = std::vector<std::string>;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// The operation log names an icon change by image size alone, so these two sizes tell the blank
// icon from the application's. Tests that need the pixels compare shown_icon() instead.
constexpr const char* kTransparent = "tray.set_icon 16x16";
constexpr const char* kNormal = "tray.set_icon 32x32";

class FlashTest : public WindowAppTest {
 protected:
  // Virtual so that derived fixtures can supply another clock or thread starter. It is called from
  // SetUp and not from a constructor, where the override would not yet be in effect.
  virtual std::shared_ptr<tray::TrayState> make_state() {
    return std::make_shared<tray::TrayState>(std::nullopt);  // the test moves the clock
  }

  void SetUp() override {
    state_ = make_state();
    // Registered before the tray is set up, so that the tray code works with the very instance the
    // test ticks and watches.
    app_.states().manage(tray::kTrayStateKey, state_);
    WindowAppTest::SetUp();
    if (with_tray_) {
      ASSERT_TRUE(app_.run_on_main([&] { return tray::setup_tray(app_); }));
    }
    // Drops what the set-up logged, so the expected lists start at the first flash.
    app_.clear_operations();
  }

  // A test may end while still flashing. Switching off and waiting for the thread here keeps it
  // from running on into the base fixture's teardown.
  void TearDown() override {
    app_.run_on_main([&] { tray::set_tray_state(app_, 0, false); });
    EXPECT_TRUE(state_->wait_no_threads(std::chrono::seconds(5)));
    WindowAppTest::TearDown();
  }

  // Goes through the page command, so argument parsing and the answer are covered too; teardown
  // and the fast toggling test call set_tray_state directly.
  platform::memory::PageAnswer flash(bool on, int unread = 1) {
    return call("update_tray", {{"unread", unread}, {"isFlash", on}});
  }

  Ops icon_ops() const {
    Ops out;
    for (const std::string& op : app_.operations()) {
      if (op.rfind("tray.set_icon", 0) == 0) out.push_back(op);
    }
    return out;
  }

  // The flashing thread changes the icon in its own time, so tests wait for at least this many
  // changes and then compare the whole list, which exposes any extra one.
  bool icon_ops_reach(std::size_t count) {
    return eventually([&] { return icon_ops().size() >= count; });
  }

  // Dereferences the image without a check, so it needs a fixture that has built the tray.
  platform::RgbaImage shown_icon() {
    return app_.run_on_main([&] { return *app_.tray_icon_image("main-tray"); });
  }

  bool with_tray_ = true;
  std::shared_ptr<tray::TrayState> state_;
};

TEST_F(FlashTest, AlternatesOnePeriodEachAndSwitchingOffRestoresTheIconAtOnce) {
  CaptureStdout();
  const auto answer = flash(true, 3);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(tagged_lines(GetCapturedStdout(), log::kTray),
            (Lines{"更新托盘状态: unread=3, is_flash=true"}));

  ASSERT_TRUE(icon_ops_reach(1));
  EXPECT_EQ(icon_ops(), (Ops{kTransparent}));
  const platform::RgbaImage dark = shown_icon();
  EXPECT_EQ(dark, tray::transparent_icon());
  EXPECT_EQ(dark.rgba.size(), 1024u);
  EXPECT_TRUE(
      std::all_of(dark.rgba.begin(), dark.rgba.end(), [](std::uint8_t b) { return b == 0; }));
  // One tick is one period. Waiting for its icon change before the next tick keeps the periods
  // apart, so the list grows by exactly one entry a time.
  state_->tick();
  ASSERT_TRUE(icon_ops_reach(2));
  EXPECT_EQ(shown_icon(), platform::app_icon());
  state_->tick();
  ASSERT_TRUE(icon_ops_reach(3));
  EXPECT_EQ(icon_ops(), (Ops{kTransparent, kNormal, kTransparent}));

  EXPECT_TRUE(flash(false).ok);
  // Compared without waiting: the normal icon must already be back when the command answers, not
  // one period later.
  EXPECT_EQ(icon_ops(), (Ops{kTransparent, kNormal, kTransparent, kNormal}));
  EXPECT_EQ(shown_icon(), platform::app_icon());
  EXPECT_TRUE(state_->wait_no_threads(std::chrono::seconds(5)));
  EXPECT_FALSE(state_->flashing);
  EXPECT_TRUE(state_->icon_shown);
}

TEST_F(FlashTest, SwitchingOnTwiceStartsOneThread) {
  EXPECT_TRUE(flash(true).ok);
  ASSERT_TRUE(icon_ops_reach(1));
  // A second thread would add its own change on the next tick, so the exact two-entry list below
  // checks this as well as the thread count does.
  EXPECT_TRUE(flash(true).ok);
  EXPECT_EQ(state_->running_threads(), 1u);
  state_->tick();
  ASSERT_TRUE(icon_ops_reach(2));
  EXPECT_EQ(icon_ops(), (Ops{kTransparent, kNormal}));
  EXPECT_EQ(state_->running_threads(), 1u);
}

TEST_F(FlashTest, OffAndOnWithinOnePeriodLeavesOneThreadAndAConsistentIcon) {
  EXPECT_TRUE(flash(true).ok);
  ASSERT_TRUE(icon_ops_reach(1));
  EXPECT_TRUE(flash(false).ok);
  EXPECT_TRUE(flash(true).ok);
  // No tick happens before this point: the three changes are the first episode's blank icon, the
  // restore on switching off, and the second episode's blank icon. The old thread may still be
  // ending, hence the wait for a count of one before ticking.
  ASSERT_TRUE(icon_ops_reach(3));
  // The old episode's thread has noticed and ended; only the new one paces the icon.
  ASSERT_TRUE(eventually([&] { return state_->running_threads() == 1; }));
  EXPECT_EQ(icon_ops(), (Ops{kTransparent, kNormal, kTransparent}));
  state_->tick();
  ASSERT_TRUE(icon_ops_reach(4));
  EXPECT_EQ(icon_ops(), (Ops{kTransparent, kNormal, kTransparent, kNormal}));
  EXPECT_EQ(shown_icon(), platform::app_icon());
}

TEST_F(FlashTest, SwitchingOffWhenOffOnlyLogs) {
  CaptureStdout();
  EXPECT_TRUE(flash(false, 0).ok);
  EXPECT_EQ(tagged_lines(GetCapturedStdout(), log::kTray),
            (Lines{"更新托盘状态: unread=0, is_flash=false"}));
  EXPECT_TRUE(app_.operations().empty());
  EXPECT_EQ(state_->running_threads(), 0u);
}

// The count is the bridge's unsigned 32-bit integer.
TEST_F(FlashTest, TheCommandTakesAnyU32CountAndRefusesBadArguments) {
  // 4294967295 is 2^32 - 1, the top of the accepted range.
  const auto largest = call("update_tray", {{"unread", 4294967295LL}, {"isFlash", false}});
  EXPECT_TRUE(largest.ok);
  EXPECT_EQ(largest.value, nullptr);
  const auto negative = call("update_tray", {{"unread", -1}, {"isFlash", false}});
  EXPECT_FALSE(negative.ok);
  EXPECT_EQ(negative.value,
            "invalid args `unread` for command `update_tray`: invalid value: integer `-1`, "
            "expected u32");
  const auto missing = call("update_tray", {{"unread", 1}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `isFlash` for command `update_tray`: command update_tray missing "
            "required key isFlash");
  // Asks for flashing on, so the final check shows that a refused call leaves the switch alone.
  const auto fraction = call("update_tray", {{"unread", 2.5}, {"isFlash", true}});
  EXPECT_FALSE(fraction.ok);
  EXPECT_EQ(fraction.value,
            "invalid args `unread` for command `update_tray`: invalid type: floating point "
            "`2.5`, expected u32");
  EXPECT_FALSE(state_->flashing);
}

class FlashWithoutTrayTest : public FlashTest {
 protected:
  // Set in the constructor because the base SetUp reads the flag afterwards.
  FlashWithoutTrayTest() { with_tray_ = false; }
};

TEST_F(FlashWithoutTrayTest, ChangesNoIconAndStillAnswersNull) {
  EXPECT_TRUE(flash(true).ok);
  state_->tick();
  state_->tick();
  EXPECT_TRUE(flash(false).ok);
  EXPECT_TRUE(state_->wait_no_threads(std::chrono::seconds(5)));
  EXPECT_TRUE(icon_ops().empty());
}

class FlashThreadFailureTest : public FlashTest {
 protected:
  std::shared_ptr<tray::TrayState> make_state() override {
    // The counter sits behind a shared_ptr so that copies of the callable share one count. The
    // first start reads 0 and fails; the second reads 1 and gets a real thread.
    return std::make_shared<tray::TrayState>(
        std::nullopt, [starts = std::make_shared<std::atomic<int>>(0)](
                          runtime::PlainThreads& threads, tray::TrayState::ThreadBody body) {
          if (starts->fetch_add(1) == 0) return Status(fail("Resource temporarily unavailable"));
          return tray::TrayState::owned_thread(threads, std::move(body));
        });
  }
};

TEST_F(FlashThreadFailureTest, ResetsTheSwitchAndPrintsTheFailure) {
  CaptureStderr();
  // The command still answers ok when the thread cannot start; the failure shows up on stderr and
  // in the reset switch.
  EXPECT_TRUE(flash(true).ok);
  EXPECT_EQ(tagged_lines(GetCapturedStderr(), log::kTray),
            (Lines{"托盘闪烁线程启动失败: Resource temporarily unavailable"}));
  EXPECT_FALSE(state_->flashing);
  EXPECT_EQ(state_->running_threads(), 0u);
  EXPECT_TRUE(icon_ops().empty());
  // The next switch-on tries again.
  EXPECT_TRUE(flash(true).ok);
  ASSERT_TRUE(icon_ops_reach(1));
  EXPECT_EQ(icon_ops(), (Ops{kTransparent}));
}

class FastFlashTest : public FlashTest {
 protected:
  std::shared_ptr<tray::TrayState> make_state() override {
    return std::make_shared<tray::TrayState>(std::chrono::milliseconds(1));
  }
};

// Rounds divisible by three stay on, so round 3 leaves flashing on and round 4 switches on again
// before switching off. The on and off of a round share one main-thread job, which makes episodes
// that end almost as soon as they start.
TEST_F(FastFlashTest, QuickTogglingEndsWithTheNormalIconAndNoThread) {
  for (int round = 0; round < 200; ++round) {
    app_.run_on_main([&] {
      tray::set_tray_state(app_, round, true);
      if (round % 3 != 0) tray::set_tray_state(app_, round, false);
    });
  }
  app_.run_on_main([&] { tray::set_tray_state(app_, 0, false); });
  ASSERT_TRUE(state_->wait_no_threads(std::chrono::seconds(5)));
  // Jobs the ended episodes had queued have run by now and changed nothing.
  app_.run_on_main([] {});
  EXPECT_EQ(shown_icon(), platform::app_icon());
  EXPECT_EQ(icon_ops().back(), kNormal);
}

}  // namespace
}  // namespace varnik::testing_support
