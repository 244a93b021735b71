// The tray's set-up and its menu and click handlers on the memory backend: what each does to
// the windows, in order, and the lines it writes.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "main/window/window_fixture.hpp"
#include "platform/app_icon.hpp"
#include "tray/tray.hpp"

namespace varnik::testing_support {
namespace {

using Ops = std::vector<std::string>;
using Lines = std::vector<std::string>;
using platform::MouseButton;
using platform::MouseButtonState;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class TraySetupTest : public WindowAppTest {
 protected:
  // Left to each test to call, so that it can start capturing output or inject a failure before
  // the tray is built.
  Status setup() {
    return app_.run_on_main([&] { return tray::setup_tray(app_); });
  }
};

TEST_F(TraySetupTest, BuildsTheIconWithItsMenuAndHandlers) {
  CaptureStdout();
  ASSERT_TRUE(setup());
  EXPECT_EQ(tagged_lines(GetCapturedStdout(), log::kTray),
            (Lines{"开始初始化系统托盘...", "系统托盘初始化成功"}));
  EXPECT_EQ(app_.operations(), (Ops{"tray.build main-tray"}));
  const std::optional<platform::TrayIconConfig> config = app_.tray_icon_config("main-tray");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->tooltip, "Varnik");
  EXPECT_EQ(config->icon, platform::app_icon());
  // Ties the tray icon to the configured default window icon, the one whose absence makes set-up
  // fail in NoIconTest.
  EXPECT_EQ(config->icon, *platform::builtin_config().default_window_icon);
  ASSERT_EQ(config->menu.size(), 2u);
  EXPECT_EQ(config->menu[0].id, "show");
  EXPECT_EQ(config->menu[0].text, "显示窗口");
  EXPECT_EQ(config->menu[1].id, "quit");
  EXPECT_EQ(config->menu[1].text, "退出");
  EXPECT_TRUE(config->menu_on_left_click);

  // The handlers it was built with are the tray's own.
  app_.run_on_main([&] { app_.fire_tray_menu("main-tray", "quit"); });
  EXPECT_EQ(app_.exit_code(), 0);
}

TEST_F(TraySetupTest, ReturnsTheFrameworksError) {
  // Failures are injected by operation name. The error text must come back unchanged, and the
  // success line must be missing because set-up stops at the failed build.
  app_.set_failure("tray.build", "no tray host");
  CaptureStdout();
  const Status status = setup();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "no tray host");
  EXPECT_EQ(tagged_lines(GetCapturedStdout(), log::kTray), (Lines{"开始初始化系统托盘..."}));
}

class NoIconTest : public WindowAppTest {
 protected:
  // Static because it runs while the base class is still being constructed, when no member of this
  // object may be used yet.
  static platform::Config without_icon() {
    platform::Config config = platform::builtin_config();
    config.default_window_icon.reset();
    return config;
  }
  NoIconTest() : WindowAppTest(without_icon()) {}
};

TEST_F(NoIconTest, AnApplicationWithoutADefaultIconHasNoTray) {
  const Status status = app_.run_on_main([&] { return tray::setup_tray(app_); });
  EXPECT_FALSE(status);
  // The log stays empty, so set-up gave up before it tried to build an icon.
  EXPECT_TRUE(app_.operations().empty());
}

// One row of the menu table: the windows present when the item is chosen, an operation to make
// fail, and the exact operations and log lines expected, in order.
struct MenuCase {
  const char* name;
  const char* item;
  bool login_exists;
  bool main_exists;
  // Has no effect when main_exists is false, since there is then no window to set it on.
  bool main_visible;
  // Name of the operation that fails, as it appears in the log. It must not be null, because the
  // test reads its first character; an empty name injects nothing.
  const char* failing;
  Ops ops;
  Lines lines;
};

class TrayMenuTest : public WindowAppTest, public ::testing::WithParamInterface<MenuCase> {};

// The tray is set up while the windows still exist, then the row's situation is arranged. Clearing
// the log and starting the capture come last, so that only the item's own effects are compared.
TEST_P(TrayMenuTest, ChoosingAnItem) {
  const MenuCase& c = GetParam();
  ASSERT_TRUE(app_.run_on_main([&] { return tray::setup_tray(app_); }));
  if (!c.login_exists) remove_window("login");
  if (!c.main_exists) remove_window("main");
  if (const auto main = window("main")) main->visible = c.main_visible;
  if (*c.failing) app_.set_failure(c.failing, "failed");
  app_.clear_operations();
  CaptureStdout();
  // The assertion sits in a lambda that returns nothing, as ASSERT macros require. A failure
  // leaves just the lambda, and the comparisons below still run.
  app_.run_on_main([&] { ASSERT_TRUE(app_.fire_tray_menu("main-tray", c.item)); });
  EXPECT_EQ(tagged_lines(GetCapturedStdout(), log::kTray), c.lines);
  EXPECT_EQ(app_.operations(), c.ops);
}

const Lines kShowLines{R"(菜单事件: MenuId("show"))", "显示窗口"};
// The order matters: the new window is sent to the login route before it is shown and focused.
const Ops kBuildTrayLogin{"build login index.html", "login.eval window.location.hash = '#/login'",
                          "login.show", "login.set_focus"};

// Takes the first list by value, so appending leaves the shared constant untouched for the other
// rows.
Lines plus(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Needs its own name: Ops and Lines are aliases of the same type, so a second plus would be a
// redefinition and not an overload.
Ops plus_ops(Ops a, const Ops& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayMenuTest,
    ::testing::Values(
        MenuCase{"ShowPrefersTheLoginWindow",
                 "show",
                 true,
                 true,
                 true,
                 "",
                 {"login.show", "login.set_focus", "login.unminimize"},
                 kShowLines},
        MenuCase{"ShowFailuresAreIgnored",
                 "show",
                 true,
                 true,
                 true,
                 "login.show",
                 {"login.show", "login.set_focus", "login.unminimize"},
                 kShowLines},
        MenuCase{"ShowBringsAVisibleMainForward",
                 "show",
                 false,
                 true,
                 true,
                 "",
                 {"main.is_visible", "main.show", "main.set_focus", "main.unminimize"},
                 kShowLines},
        MenuCase{"ShowLeavesAHiddenMainAndBuildsALogin", "show", false, true, false, "",
                 plus_ops({"main.is_visible"}, kBuildTrayLogin),
                 plus(kShowLines, {"创建登录窗口", "设置登录窗口 hash 为 #/login"})},
        MenuCase{"AFailedVisibilityQueryCountsAsHidden", "show", false, true, true,
                 "main.is_visible", plus_ops({"main.is_visible"}, kBuildTrayLogin),
                 plus(kShowLines, {"创建登录窗口", "设置登录窗口 hash 为 #/login"})},
        MenuCase{"ShowWithNoWindowBuildsALogin", "show", false, false, false, "", kBuildTrayLogin,
                 plus(kShowLines, {"创建登录窗口", "设置登录窗口 hash 为 #/login"})},
        MenuCase{"AFailedBuildStopsSilently",
                 "show",
                 false,
                 false,
                 false,
                 "build",
                 {"build login index.html"},
                 plus(kShowLines, {"创建登录窗口"})},
        MenuCase{"Quit",
                 "quit",
                 true,
                 true,
                 true,
                 "",
                 {"app.exit 0"},
                 {R"(菜单事件: MenuId("quit"))", "退出应用"}},
        MenuCase{"AnUnknownItemOnlyLogs",
                 "other\"id",
                 true,
                 true,
                 true,
                 "",
                 {},
                 {R"(菜单事件: MenuId("other\"id"))"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraySetupTest, TheMenusLoginWindowHasItsOwnSizeAndEndsTheProgramWhenClosed) {
  ASSERT_TRUE(setup());
  remove_window("login");
  // A visible main would be brought forward instead, and no login window would be built.
  window("main")->visible = false;
  app_.run_on_main([&] { app_.fire_tray_menu("main-tray", "show"); });
  // The fixture's login window was removed above, so this finds the one the menu item built.
  const auto login = window("login");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->config().title, "Varnik - 登录");
  EXPECT_EQ(login->config().size, (platform::LogicalSize{400, 600}));
  EXPECT_FALSE(login->config().resizable);
  EXPECT_FALSE(login->config().decorations);
  EXPECT_TRUE(login->config().centered);
  EXPECT_FALSE(login->config().composited);
  EXPECT_FALSE(window("main")->visible);
  // Closing this login window must end the program even though the hidden main window still
  // exists.
  app_.run_on_main([&] { login->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_EQ(app_.exit_code(), 0);
}

// One row of the click table. Unlike the menu rows, visible and focused are given to both windows,
// so they describe whichever one the click picks.
struct ClickCase {
  const char* name;
  MouseButton button;
  MouseButtonState state;
  bool login_exists;
  bool main_exists;
  bool visible;  // of the window the click finds
  bool focused;
  // Same convention as in the menu rows: an operation name, or an empty string for no failure.
  const char* failing;
  Ops ops;
  Lines lines;
};

class TrayClickTest : public WindowAppTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TrayClickTest, ClickingTheIcon) {
  const ClickCase& c = GetParam();
  ASSERT_TRUE(app_.run_on_main([&] { return tray::setup_tray(app_); }));
  if (!c.login_exists) remove_window("login");
  if (!c.main_exists) remove_window("main");
  // A removed window is skipped. The login window is preferred, so when both exist, main having
  // the same state does not affect the result.
  for (const char* label : {"login", "main"}) {
    if (const auto w = window(label)) {
      w->visible = c.visible;
      w->focused = c.focused;
    }
  }
  if (*c.failing) app_.set_failure(c.failing, "failed");
  app_.clear_operations();
  CaptureStdout();
  // As with the menu, a failed assertion leaves the lambda but not the test.
  app_.run_on_main([&] { ASSERT_TRUE(app_.fire_tray_click("main-tray", {c.button, c.state})); });
  EXPECT_EQ(tagged_lines(GetCapturedStdout(), log::kTray), c.lines);
  EXPECT_EQ(app_.operations(), c.ops);
}

// Releasing the left button is what acts; the other rows just log. A window that is both visible
// and focused is hidden, otherwise it is shown, focused and unminimized. Both queries are made
// even if the first says hidden, and a failed one counts as false: with is_focused failing, a
// focused login logs false and is shown again. The click differs from the menu's show item in two
// ways: it shows a hidden main where the menu builds a login, and with no window at all it builds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayClickTest,
    ::testing::Values(
        ClickCase{"RightClickOnlyLogs",
                  MouseButton::Right,
                  MouseButtonState::Up,
                  true,
                  true,
                  true,
                  true,
                  "",
                  {},
                  {"托盘图标点击事件: Right, state: Up"}},
        ClickCase{"LeftPressOnlyLogs",
                  MouseButton::Left,
                  MouseButtonState::Down,
                  true,
                  true,
                  true,
                  true,
                  "",
                  {},
                  {"托盘图标点击事件: Left, state: Down"}},
        ClickCase{"MiddleReleaseOnlyLogs",
                  MouseButton::Middle,
                  MouseButtonState::Up,
                  true,
                  true,
                  true,
                  true,
                  "",
                  {},
                  {"托盘图标点击事件: Middle, state: Up"}},
        ClickCase{"HidesAVisibleFocusedLogin",
                  MouseButton::Left,
                  MouseButtonState::Up,
                  true,
                  true,
                  true,
                  true,
                  "",
                  {"login.is_visible", "login.is_focused", "login.hide"},
                  {"托盘图标点击事件: Left, state: Up",
                   "登录窗口存在，is_visible: true, is_focused: true", "隐藏登录窗口"}},
        ClickCase{"ShowsAVisibleButUnfocusedLogin",
                  MouseButton::Left,
                  MouseButtonState::Up,
                  true,
                  true,
                  true,
                  false,
                  "",
                  {"login.is_visible", "login.is_focused", "login.show", "login.set_focus",
                   "login.unminimize"},
                  {"托盘图标点击事件: Left, state: Up",
                   "登录窗口存在，is_visible: true, is_focused: false", "显示登录窗口"}},
        ClickCase{"AFailedQueryCountsAsFalse",
                  MouseButton::Left,
                  MouseButtonState::Up,
                  true,
                  true,
                  true,
                  true,
                  "login.is_focused",
                  {"login.is_visible", "login.is_focused", "login.show", "login.set_focus",
                   "login.unminimize"},
                  {"托盘图标点击事件: Left, state: Up",
                   "登录窗口存在，is_visible: true, is_focused: false", "显示登录窗口"}},
        ClickCase{"ShowsAHiddenMain",
                  MouseButton::Left,
                  MouseButtonState::Up,
                  false,
                  true,
                  false,
                  false,
                  "",
                  {"main.is_visible", "main.is_focused", "main.show", "main.set_focus",
                   "main.unminimize"},
                  {"托盘图标点击事件: Left, state: Up",
                   "主窗口存在，is_visible: false, is_focused: false", "显示主窗口"}},
        ClickCase{"HidesAVisibleFocusedMain",
                  MouseButton::Left,
                  MouseButtonState::Up,
                  false,
                  true,
                  true,
                  true,
                  "",
                  {"main.is_visible", "main.is_focused", "main.hide"},
                  {"托盘图标点击事件: Left, state: Up",
                   "主窗口存在，is_visible: true, is_focused: true", "隐藏主窗口"}},
        ClickCase{"NoWindow",
                  MouseButton::Left,
                  MouseButtonState::Up,
                  false,
                  false,
                  false,
                  false,
                  "",
                  {},
                  {"托盘图标点击事件: Left, state: Up", "没有找到任何窗口"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraySetupTest, TwoLeftClicksHideThenShowTheLoginWindowAgain) {
  ASSERT_TRUE(setup());
  const auto login = window("login");
  // Visible and focused is the one state in which a click hides, so the first click must go that
  // way.
  login->visible = true;
  login->focused = true;
  // A release, since a press would only be logged. The same click is used twice, so the different
  // results come from the window's state alone.
  const platform::TrayClick click{MouseButton::Left, MouseButtonState::Up};
  app_.run_on_main([&] { app_.fire_tray_click("main-tray", click); });
  EXPECT_FALSE(login->visible);
  // The window is now hidden, so this click takes the showing path, which also restores focus and
  // clears any minimized state.
  app_.run_on_main([&] { app_.fire_tray_click("main-tray", click); });
  EXPECT_TRUE(login->visible);
  EXPECT_TRUE(login->focused);
  EXPECT_FALSE(login->minimized);
}

}  // namespace
}  // namespace varnik::testing_support
