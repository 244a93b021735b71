// The window-switching commands on the memory backend: their order of window operations, with
// failed operations that must not stop the next one, their lines and the login window's
// delayed destruction.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/app_state.hpp"
#include "db/user_data.hpp"

#include "log/log.hpp"
#include "main/window/window_fixture.hpp"

namespace varnik::testing_support {
namespace {

using Ops = std::vector<std::string>;
using Lines = std::vector<std::string>;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Runs the commands that swap, show and open the login, main and live windows, and compares
// answers, printed lines and the exact order of window operations. A failed operation is listed
// like one that worked. switch_to_main_window leaves work for later: the login window's
// destruction is held back until gate_ opens, and wait_idle must return before its effects are
// read. Handles taken before and after a call tell a replaced login window from a kept one, as
// both have the same label.
class SwitchTest : public WindowAppTest {};

TEST_F(SwitchTest, SwitchToLoginHidesMainReplacesLoginAndAttachesTheCloseRule) {
  const auto old_login = window("login");
  app_.set_failure("main.hide", "hide failed");  // ignored; the next steps still run
  CaptureStdout();
  const auto answer = call("switch_to_login_window");
  const std::string out = GetCapturedStdout();

  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  // The old login window must go before the build, since two windows cannot share a label. The new
  // one is shown once main has been told to hide.
  EXPECT_EQ(app_.operations(), (Ops{"main.hide", "login.destroy", "build login index.html#/login",
                                    "login.show", "login.set_focus"}));
  // The line about hiding main is printed although the hide failed: it reports the step, not its
  // success.
  EXPECT_EQ(tagged_lines(out, log::kShell),
            (Lines{"切换到登录窗口...", "隐藏主窗口", "销毁旧的登录窗口", "创建新的登录窗口",
                   "登录窗口创建成功，label: login", "登录窗口已显示并获得焦点"}));

  const auto login = window("login");
  ASSERT_TRUE(login);
  EXPECT_NE(login, old_login);
  EXPECT_EQ(login->config().title, "Varnik - 登录");
  EXPECT_EQ(login->config().size, (platform::LogicalSize{320, 420}));
  EXPECT_FALSE(login->config().resizable);
  EXPECT_FALSE(login->config().decorations);
  EXPECT_TRUE(login->config().centered);
  EXPECT_FALSE(login->config().composited);
  EXPECT_TRUE(login->visible);

  // Raising the close request on the app's main thread runs the window's handler, and the exit
  // code is read right after. A code of 0 shows that the new window got the close rule and did not
  // depend on the old one for it.
  app_.run_on_main([&] { login->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_EQ(app_.exit_code(), 0);
}

// The sign-out's switch closes the signed-in user's store before the login window opens, so
// the next user to sign in never gets it.
TEST_F(SwitchTest, SwitchToLoginClosesTheSignedInUsersStore) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const auto base =
      std::filesystem::temp_directory_path() / ("varnik-switch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base);
  auto state = std::make_shared<db::AppState>();
  state->base_dir = state->images_dir = state->avatars_dir = base;
  app_.states().manage(platform::kStateKey, state);
  // A store must be open for u1 first, or the checks for a null db and an empty uid would hold
  // without the command having done anything.
  ASSERT_TRUE(db::switch_user_data(*state, "u1"));

  CaptureStdout();
  EXPECT_TRUE(call("switch_to_login_window").ok);
  const Lines lines = tagged_lines(GetCapturedStdout(), log::kShell);
  ASSERT_FALSE(lines.empty());
  // As the first line it comes before the one that announces the switch, and so before any line
  // about a window.
  EXPECT_EQ(lines.front(), "关闭用户数据: uid=u1");
  EXPECT_EQ(state->db, nullptr);
  EXPECT_EQ(state->current_uid, std::nullopt);
  EXPECT_TRUE(window("login"));
  std::filesystem::remove_all(base);
}

TEST_F(SwitchTest, SwitchToLoginWithNoWindowsPrintsOnlyItsOwnSteps) {
  remove_window("main");
  remove_window("login");
  CaptureStdout();
  EXPECT_TRUE(call("switch_to_login_window").ok);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(app_.operations(),
            (Ops{"build login index.html#/login", "login.show", "login.set_focus"}));
  // The hide and destroy steps print nothing for a window that does not exist, which leaves four
  // of the six lines of a full switch.
  EXPECT_EQ(tagged_lines(out, log::kShell),
            (Lines{"切换到登录窗口...", "创建新的登录窗口", "登录窗口创建成功，label: login",
                   "登录窗口已显示并获得焦点"}));
}

TEST_F(SwitchTest, SwitchToLoginReportsAFailedBuildOnStandardErrorAndStillAnswersNull) {
  // The old login window refuses to go, so a second one with its label cannot be built.
  app_.set_failure("login.destroy", "destroy failed");
  CaptureStderr();
  const auto answer = call("switch_to_login_window");
  const std::string err = GetCapturedStderr();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(tagged_lines(err, log::kShell),
            (Lines{"创建登录窗口失败: a window with label `login` already exists"}));
  // The list ends at the build, because there is no new window to show or focus. Main has been
  // hidden by then, and the old login window is still there.
  EXPECT_EQ(app_.operations(),
            (Ops{"main.hide", "login.destroy", "build login index.html#/login"}));
}

TEST_F(SwitchTest, SwitchToMainReloadsShowsAndCentresThenDestroysTheLoginWindowLater) {
  app_.set_failure("main.reload", "page gone");
  CaptureStdout();
  EXPECT_TRUE(call("switch_to_main_window").ok);
  // The failed reload stops none of the later steps. login.destroy is not in the list yet because
  // the gate is still shut.
  EXPECT_EQ(app_.operations(), (Ops{"main.reload", "main.show", "main.set_focus", "main.center"}));
  EXPECT_TRUE(window("login"));  // still there until the delay is over

  gate_->open();
  // The destruction runs apart from the call, so the test waits for it before looking at its
  // effects. Five seconds is an upper limit: a hang fails here instead of blocking the run. The
  // output capture ends after this wait, so that it holds the delayed lines too.
  ASSERT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(app_.operations().back(), "login.destroy");
  EXPECT_FALSE(window("login"));
  EXPECT_EQ(tagged_lines(out, log::kShell),
            (Lines{"切换到主窗口...", "重新加载主窗口页面", "显示主窗口", "延迟销毁登录窗口",
                   "登录窗口已销毁"}));
}

TEST_F(SwitchTest, SwitchToMainWithoutAMainWindowStillDestroysTheLoginWindow) {
  remove_window("main");
  EXPECT_TRUE(call("switch_to_main_window").ok);
  // Without a main window the call itself performs no operation, yet the login window's
  // destruction is still scheduled and follows once the gate opens.
  EXPECT_TRUE(app_.operations().empty());
  gate_->open();
  ASSERT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  EXPECT_EQ(app_.operations(), (Ops{"login.destroy"}));
}

TEST_F(SwitchTest, AFailedDelayedDestroyStillPrintsBothLines) {
  app_.set_failure("login.destroy", "destroy failed");
  CaptureStdout();
  EXPECT_TRUE(call("switch_to_main_window").ok);
  gate_->open();
  ASSERT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  const Lines lines = tagged_lines(GetCapturedStdout(), log::kShell);
  ASSERT_GE(lines.size(), 2u);
  // The closing line appears even when the destroy failed; it marks the end of the step.
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"延迟销毁登录窗口", "登录窗口已销毁"}));
}

TEST_F(SwitchTest, ASignOutWithinTheDelayKeepsTheNewLoginWindow) {
  // This schedules the destruction of the login window that exists now. The next call replaces
  // that window, so when the gate opens the target is gone and another window stands under the
  // same label.
  EXPECT_TRUE(call("switch_to_main_window").ok);
  EXPECT_TRUE(call("switch_to_login_window").ok);
  const auto new_login = window("login");
  ASSERT_TRUE(new_login);
  app_.clear_operations();

  CaptureStdout();
  gate_->open();
  ASSERT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  const std::string out = GetCapturedStdout();
  // The delayed step must go by the window itself and not by its label, or the user would lose the
  // login window shortly after signing out.
  EXPECT_EQ(window("login"), new_login);
  EXPECT_FALSE(new_login->destroyed);
  EXPECT_TRUE(app_.operations().empty());
  EXPECT_TRUE(tagged_lines(out, log::kShell).empty());
}

TEST_F(SwitchTest, TwoSwitchesWithinTheDelayDestroyTheLoginWindowOnce) {
  EXPECT_TRUE(call("switch_to_main_window").ok);
  EXPECT_TRUE(call("switch_to_main_window").ok);
  app_.clear_operations();
  gate_->open();
  ASSERT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  // Both calls find the same login window still open. Once a delayed step has destroyed it,
  // nothing is left for another, so the operation is listed a single time.
  EXPECT_EQ(app_.operations(), (Ops{"login.destroy"}));
}

TEST_F(SwitchTest, SwitchToMainWithNoLoginWindowLeavesALaterLoginWindowAlone) {
  remove_window("login");
  EXPECT_TRUE(call("switch_to_main_window").ok);
  EXPECT_TRUE(call("show_window").ok);  // main visible: no login window built
  remove_window("main");
  EXPECT_TRUE(call("show_window").ok);  // builds a login window
  ASSERT_TRUE(window("login"));
  app_.clear_operations();
  gate_->open();
  ASSERT_TRUE(destroy_delay()->wait_idle(std::chrono::seconds(5)));
  // At the time of the switch there was no login window to destroy, and one built afterwards must
  // not be taken in its place.
  EXPECT_TRUE(window("login"));
  EXPECT_TRUE(app_.operations().empty());
}

struct ShowCase {
  const char* name;
  bool main_exists;
  bool main_visible;
  bool main_focused;
  bool main_minimized;
  const char* failing;  // an operation that fails, or ""
  bool login_exists;
  Ops ops;
  Lines lines;
};

class ShowWindowTest : public WindowAppTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowWindowTest, BringsForwardTheRightWindow) {
  const ShowCase& c = GetParam();
  if (!c.main_exists) remove_window("main");
  if (!c.login_exists) remove_window("login");
  if (const auto main = window("main")) {
    main->visible = c.main_visible;
    main->focused = c.main_focused;
    main->minimized = c.main_minimized;
  }
  if (*c.failing) app_.set_failure(c.failing, "query failed");
  CaptureStdout();
  const auto answer = call("show_window");
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(app_.operations(), c.ops);
  EXPECT_EQ(tagged_lines(out, log::kShell), c.lines);
}

// An existing window is unminimized last, after show and focus. A newly built login window skips
// that step, so its cases spell out their own lists.
const Ops kMainForward{"main.show", "main.set_focus", "main.unminimize"};
const Ops kLoginForward{"login.show", "login.set_focus", "login.unminimize"};

Ops concat(Ops a, const Ops& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A visible main window is enough, so is_focused is asked when main is hidden or the visibility
// query fails. A hidden but focused main still comes forward; hidden and unfocused, it gives way
// to the login window, which is built if there is none. That build uses plain index.html and sets
// the route by script, whereas switch_to_login_window builds on the full address. A failed script
// is ignored and its line is still printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowWindowTest,
    ::testing::Values(
        ShowCase{"VisibleMain",
                 true,
                 true,
                 false,
                 false,
                 "",
                 true,
                 concat({"main.is_visible"}, kMainForward),
                 {"显示窗口...", "主窗口存在，显示主窗口"}},
        ShowCase{"MinimizedMainCountsAsVisible",
                 true,
                 true,
                 false,
                 true,
                 "",
                 true,
                 concat({"main.is_visible"}, kMainForward),
                 {"显示窗口...", "主窗口存在，显示主窗口"}},
        ShowCase{"HiddenButFocusedMain",
                 true,
                 false,
                 true,
                 false,
                 "",
                 true,
                 concat({"main.is_visible", "main.is_focused"}, kMainForward),
                 {"显示窗口...", "主窗口存在，显示主窗口"}},
        ShowCase{"FailedVisibilityQueryAsksFocus",
                 true,
                 true,
                 true,
                 false,
                 "main.is_visible",
                 true,
                 concat({"main.is_visible", "main.is_focused"}, kMainForward),
                 {"显示窗口...", "主窗口存在，显示主窗口"}},
        ShowCase{"MainHiddenToTheTrayShowsLogin",
                 true,
                 false,
                 false,
                 false,
                 "",
                 true,
                 concat({"main.is_visible", "main.is_focused"}, kLoginForward),
                 {"显示窗口...", "登录窗口存在，显示登录窗口"}},
        ShowCase{"NoMainShowsLogin",
                 false,
                 false,
                 false,
                 false,
                 "",
                 true,
                 kLoginForward,
                 {"显示窗口...", "登录窗口存在，显示登录窗口"}},
        ShowCase{"NothingToShowBuildsLogin",
                 true,
                 false,
                 false,
                 false,
                 "",
                 false,
                 {"main.is_visible", "main.is_focused", "build login index.html",
                  "login.eval window.location.hash = '#/login'", "login.show", "login.set_focus"},
                 {"显示窗口...", "没有可见窗口，创建登录窗口", "登录窗口创建成功",
                  "设置登录窗口 hash 为 #/login"}},
        ShowCase{"FailedOperationsOfTheNewLoginAreIgnored",
                 false,
                 false,
                 false,
                 false,
                 "login.eval",
                 false,
                 {"build login index.html", "login.eval window.location.hash = '#/login'",
                  "login.show", "login.set_focus"},
                 {"显示窗口...", "没有可见窗口，创建登录窗口", "登录窗口创建成功",
                  "设置登录窗口 hash 为 #/login"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchTest, ShowWindowBuildsALoginWindowWithTheCloseRuleOrReportsTheFailure) {
  remove_window("main");
  remove_window("login");
  EXPECT_TRUE(call("show_window").ok);
  const auto login = window("login");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->config().size, (platform::LogicalSize{320, 420}));
  EXPECT_EQ(login->config().title, "Varnik - 登录");
  app_.run_on_main([&] { login->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_EQ(app_.exit_code(), 0);

  remove_window("login");
  app_.set_failure("build", "no display");
  CaptureStderr();
  const auto answer = call("show_window");
  EXPECT_TRUE(answer.ok);
  // The line gives no reason, unlike the one from switch_to_login_window, and the answer is still
  // a success.
  EXPECT_EQ(tagged_lines(GetCapturedStderr(), log::kShell), (Lines{"创建登录窗口失败"}));
  EXPECT_FALSE(window("login"));
}

struct ForegroundCase {
  const char* name;
  bool exists;
  bool visible;
  bool minimized;
  const char* failing;
  bool expected;
};

class ForegroundTest : public WindowAppTest,
                       public ::testing::WithParamInterface<ForegroundCase> {};

TEST_P(ForegroundTest, IsVisibleAndNotMinimized) {
  const ForegroundCase& c = GetParam();
  if (!c.exists) remove_window("main");
  if (const auto main = window("main")) {
    main->visible = c.visible;
    main->minimized = c.minimized;
    main->focused = false;  // the focus is not asked
  }
  if (*c.failing) app_.set_failure(c.failing, "query failed");
  CaptureStdout();
  const auto answer = call("main_window_is_foreground");
  EXPECT_TRUE(tagged_lines(GetCapturedStdout(), log::kShell).empty());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, c.expected);
  // Both queries are made even when the first would settle the answer: a minimized main is still
  // asked whether it is visible. Without a main window neither is made.
  EXPECT_EQ(app_.operations(), (c.exists ? Ops{"main.is_minimized", "main.is_visible"} : Ops{}));
}

// The two failed queries fall to different sides. A failed is_visible counts as hidden, so the
// answer is false. A failed is_minimized counts as not minimized, so MinimizedQueryFails answers
// true although its window is minimized.
INSTANTIATE_TEST_SUITE_P(Cases, ForegroundTest,
                         ::testing::Values(ForegroundCase{"NoMain", false, false, false, "", false},
                                           ForegroundCase{"VisibleUnfocused", true, true, false, "",
                                                          true},
                                           ForegroundCase{"Minimized", true, true, true, "", false},
                                           ForegroundCase{"Hidden", true, false, false, "", false},
                                           ForegroundCase{"VisibilityQueryFails", true, true, false,
                                                          "main.is_visible", false},
                                           ForegroundCase{"MinimizedQueryFails", true, true, true,
                                                          "main.is_minimized", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchTest, OpenLiveWindowBuildsTheWindowOnTheRawQuery) {
  // The escapes, the space, the # and the lone % would be changed by decoding, encoding or cutting
  // at the #; the query must reach the address exactly as it came.
  const std::string query = "url=rtmp%3A%2F%2Fx&title=直播 #1&a=%";
  CaptureStdout();
  const auto answer = call("open_live_window", {{"query", query}, {"title", "直播间"}});
  EXPECT_TRUE(tagged_lines(GetCapturedStdout(), log::kShell).empty());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(app_.operations(),
            (Ops{"build live index.html#/live?" + query, "live.show", "live.set_focus"}));
  const auto live = window("live");
  ASSERT_TRUE(live);
  EXPECT_EQ(live->config().title, "直播间");
  EXPECT_EQ(live->config().size, (platform::LogicalSize{960, 600}));
  EXPECT_EQ(live->config().min_size, (platform::LogicalSize{480, 300}));
  EXPECT_TRUE(live->config().resizable);
  EXPECT_TRUE(live->config().decorations);
  EXPECT_TRUE(live->config().centered);

  // Closing it simply closes it.
  app_.run_on_main([&] { live->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_FALSE(window("live"));
  // In contrast to the login window's close rule, a closed live window must not end the app.
  EXPECT_FALSE(app_.exit_code());
}

TEST_F(SwitchTest, OpenLiveWindowReusesTheWindowWithTheRouteAsAStringLiteral) {
  ASSERT_TRUE(call("open_live_window", {{"query", "url=a"}, {"title", "one"}}).ok);
  const auto live = window("live");
  app_.clear_operations();
  app_.set_failure("live.eval", "page gone");  // ignored
  const auto answer = call("open_live_window", {{"query", "url=\"b\\'c\n"}, {"title", "two"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(window("live"), live);
  EXPECT_EQ(app_.operations(),
            (Ops{R"(live.eval window.location.hash = "#/live?url=\"b\\'c\n")", "live.set_title two",
                 "live.show", "live.unminimize", "live.set_focus"}));
}

TEST_F(SwitchTest, OpenLiveWindowAnswersABuildFailure) {
  app_.set_failure("build", "no display");
  const auto answer = call("open_live_window", {{"query", "q"}, {"title", "t"}});
  EXPECT_FALSE(answer.ok);
  // Here the failure is the command's answer, with the reason after the prefix. Failed builds of a
  // login window go to standard error and the command answers success.
  EXPECT_EQ(answer.value, "创建直播窗口失败: no display");
  EXPECT_FALSE(window("live"));
}

TEST_F(SwitchTest, OpenLiveWindowRefusesMissingArguments) {
  const auto answer = call("open_live_window", {{"query", "q"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "invalid args `title` for command `open_live_window`: command open_live_window "
            "missing required key title");
  // The arguments are checked before any window work, so a call without a title builds nothing.
  EXPECT_TRUE(app_.operations().empty());
}

}  // namespace
}  // namespace varnik::testing_support
