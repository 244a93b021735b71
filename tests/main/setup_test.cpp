// The set-up step on the memory backend: its order, its fatal texts, the close rules and the
// second-launch hand-over.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/app_state.hpp"
#include "gateway/gateway_state.hpp"
#include "main/setup.hpp"
#include "platform/command_table.hpp"
#include "platform/memory/memory_app.hpp"

namespace varnik::shell {
namespace {

namespace fs = std::filesystem;
using platform::memory::MemoryApp;

// Runs `setup_app` on an in-memory application rooted in a temporary folder and checks the
// folders, states, printed lines and window operations it leaves behind. Tests plant failures by
// operation name, start the app, then raise window events on its main thread. They read the
// outcome from the window objects, the exit code and the operation log. The temporary folder is
// declared before the runtime and the app, so it is there when they are built and is removed after
// they are gone.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "varnik-setup-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string. The pointer
    // it returns points into `pattern`, and `path_` takes its own copy before that string goes.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The position of the first operation that starts with `prefix`, or -1.
long position(const std::vector<std::string>& ops, const std::string& prefix) {
  // Searching backwards from index 0 can match only at the very start, so this is a prefix test:
  // `tray.build` matches "tray.build main-tray" but not a text that has it further in.
  const auto it = std::find_if(ops.begin(), ops.end(),
                               [&](const std::string& op) { return op.rfind(prefix, 0) == 0; });
  return it == ops.end() ? -1 : it - ops.begin();
}

class SetupTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite starts an app. Port 0 lets the system pick a
  // free port, and the final 1 replaces a value already in the environment.
  static void SetUpTestSuite() {
    // Keep the gateway off the well-known port while tests run side by side.
    ::setenv("VARNIK_GATEWAY_ADDR", "127.0.0.1:0", 1);
  }

  // Returns the status instead of asserting on it, so tests of a failing set-up can read the error
  // text.
  Status start() {
    platform::AppParts parts;
    parts.setup = setup_app;
    return app_.start(std::move(parts));
  }

  TempDir data_;
  runtime::Runtime runtime_{2, 2};
  // The application's own folder is only named here, not created, which lets a test put a file or
  // folders in its place before the start.
  MemoryApp app_{platform::builtin_config(), runtime_, data_.path() / "app.varnik.desktop"};
};

TEST_F(SetupTest, CreatesTheChatFolderRegistersStatesAndPreparesWindowsInOrder) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(start());
  const std::string out = testing::internal::GetCapturedStdout();

  const fs::path base = data_.path() / "app.varnik.desktop" / "chat";
  EXPECT_TRUE(fs::is_directory(base));

  const auto state = app_.states().get<db::AppState>("state");
  ASSERT_TRUE(state);
  // Until a user logs in, all three folders are the shared chat folder, and there is neither a
  // user id nor a database.
  EXPECT_EQ(state->base_dir, base);
  EXPECT_EQ(state->images_dir, base);
  EXPECT_EQ(state->avatars_dir, base);
  EXPECT_FALSE(state->current_uid.has_value());
  EXPECT_FALSE(state->db);
  EXPECT_TRUE(app_.states().get<gateway::GatewayState>("gateway"));

  const std::vector<std::string> ops = app_.operations();
  const long data_dir = position(ops, "app.app_data_dir");
  const long tray = position(ops, "tray.build main-tray");
  const long route = position(ops, "login.eval window.location.hash = '#/login'");
  // A missing operation has position -1. Only the first needs this check, since the later ones
  // must be greater than it and so must be present too.
  EXPECT_GE(data_dir, 0);
  EXPECT_GT(tray, data_dir);
  EXPECT_GT(route, tray);
  // The set-up step shows, focuses and moves no window.
  for (const std::string& op : ops) {
    // Searches the whole entry, because operations begin with the window's label, as in
    // "login.show".
    EXPECT_EQ(op.find(".show"), std::string::npos) << op;
    EXPECT_EQ(op.find(".set_focus"), std::string::npos) << op;
  }

  const std::vector<std::string> lines = {
      "【Varnik】插件加载完成，初始化基础目录...",
      "【Varnik】基础数据目录: \"" + base.string() + "\"（等待登录后初始化用户目录）",
      "【Varnik】初始化系统托盘...",
      "【Varnik】设置登录窗口关闭事件处理...",
      "【Varnik】登录窗口已准备就绪，等待 React 应用加载完成",
      "【Varnik】设置主窗口关闭事件处理...",
      "【Varnik】应用设置完成",
  };
  // Each search begins where the last match ended, so the lines must appear in this order, though
  // other output may stand between them.
  std::size_t from = 0;
  for (const std::string& line : lines) {
    const std::size_t at = out.find(line + "\n", from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << out;
    from = at + line.size();
  }
}

TEST_F(SetupTest, ASecondStartFindsTheFoldersAndChangesNothing) {
  const fs::path base = data_.path() / "app.varnik.desktop" / "chat";
  fs::create_directories(base / "someone");
  // The temporary stream closes at the end of this statement, so the four bytes are on disk before
  // the app starts.
  std::ofstream(base / "keep.txt") << "kept";
  ASSERT_TRUE(start());
  EXPECT_TRUE(fs::is_directory(base / "someone"));
  EXPECT_EQ(fs::file_size(base / "keep.txt"), 4u);
}

TEST_F(SetupTest, FailsWhenTheDataFolderCannotBeResolved) {
  app_.set_failure("app.app_data_dir", "no known folder");
  const Status status = start();
  ASSERT_FALSE(status);
  // The status carries the step's own text, not the planted cause.
  EXPECT_EQ(status.error(), "failed to resolve app data dir");
  // No state is registered when the step fails this early.
  EXPECT_FALSE(app_.states().get<db::AppState>("state"));
}

TEST_F(SetupTest, FailsWhenTheChatFolderCannotBeCreated) {
  // A file where the application data folder should be.
  std::ofstream(data_.path() / "app.varnik.desktop") << "not a folder";
  const Status status = start();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "failed to create chat base dir");
  // The folder is created before the state is registered, so a failure here leaves no state
  // behind.
  EXPECT_FALSE(app_.states().get<db::AppState>("state"));
}

TEST_F(SetupTest, ATrayFailureIsPrintedAndStartUpGoesOn) {
  app_.set_failure("tray.build", "no tray host");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(start());
  const std::string err = testing::internal::GetCapturedStderr();
  // Unlike the fatal failures, this message includes the planted cause.
  EXPECT_NE(err.find("【Varnik】系统托盘初始化失败: no tray host\n"), std::string::npos) << err;
  EXPECT_TRUE(app_.states().get<db::AppState>("state"));

  // Closing the main window still hides it.
  app_.run_on_main(
      [&] { app_.memory_window("main")->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_FALSE(app_.memory_window("main")->destroyed);
  // The window was not made visible first, so the logged hide is the evidence here.
  EXPECT_GE(position(app_.operations(), "main.hide"), 0);
}

TEST_F(SetupTest, ClosingTheLoginWindowExitsWithZeroAndClosingMainHidesIt) {
  ASSERT_TRUE(start());
  app_.run_on_main([&] {
    const auto main = app_.memory_window("main");
    // Made visible first, so that the later check can tell a real hide from a window that was
    // never shown.
    main->visible = true;
    main->raise(platform::WindowEventKind::CloseRequested);
  });
  EXPECT_FALSE(app_.memory_window("main")->destroyed);
  EXPECT_FALSE(app_.memory_window("main")->visible);
  // Closing the main window must not end the app, so there is no exit code yet.
  EXPECT_FALSE(app_.exit_code().has_value());

  // A failed hide is ignored: the close is still prevented.
  app_.set_failure("main.hide", "gone");
  app_.run_on_main(
      [&] { app_.memory_window("main")->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_FALSE(app_.memory_window("main")->destroyed);

  app_.run_on_main(
      [&] { app_.memory_window("login")->raise(platform::WindowEventKind::CloseRequested); });
  EXPECT_EQ(app_.exit_code(), 0);
  // The login close is not prevented; the main window lives on until the app ends.
  EXPECT_FALSE(app_.memory_window("login"));
  EXPECT_TRUE(app_.memory_window("main"));
}

TEST_F(SetupTest, AMainPageThatHoldsClosesIsAskedBeforeTheWindowHides) {
  ASSERT_TRUE(start());
  app_.run_on_main([&] {
    const auto main = app_.memory_window("main");
    main->visible = true;
    // While the page holds closes, the request alone leaves the window visible. It hides only once
    // `finish_close` is called.
    main->hold_close(true);
    main->raise(platform::WindowEventKind::CloseRequested);
  });
  EXPECT_TRUE(app_.memory_window("main")->visible);
  app_.run_on_main([&] { (void)app_.memory_window("main")->finish_close(); });
  EXPECT_FALSE(app_.memory_window("main")->visible);
  EXPECT_FALSE(app_.memory_window("main")->destroyed);
}

TEST_F(SetupTest, ASecondLaunchPrefersTheLoginWindowThenMainThenNothing) {
  ASSERT_TRUE(start());
  const auto hand_over = [&] {
    // Clears the log so that the result holds just the steps of this hand-over, in order and
    // limited to show, focus and unminimize.
    app_.clear_operations();
    app_.run_on_main([&] { on_second_instance(app_, {"varnik", "--ignored"}, "/elsewhere"); });
    std::vector<std::string> ops;
    for (const std::string& op : app_.operations()) {
      if (op.find(".show") != std::string::npos || op.find(".set_focus") != std::string::npos ||
          op.find(".unminimize") != std::string::npos) {
        ops.push_back(op);
      }
    }
    return ops;
  };

  // The login window wins even while the main window is the one in use.
  app_.memory_window("main")->visible = true;
  EXPECT_EQ(hand_over(),
            (std::vector<std::string>{"login.show", "login.set_focus", "login.unminimize"}));

  // A failing step does not stop the next ones.
  app_.set_failure("login.show", "cannot");
  app_.set_failure("login.set_focus", "cannot");
  EXPECT_EQ(hand_over(),
            (std::vector<std::string>{"login.show", "login.set_focus", "login.unminimize"}));

  // With the login window gone the same call falls through to the main window, and with both gone
  // it does nothing.
  app_.run_on_main([&] { (void)app_.memory_window("login")->destroy(); });
  EXPECT_EQ(hand_over(),
            (std::vector<std::string>{"main.show", "main.set_focus", "main.unminimize"}));
  EXPECT_TRUE(app_.memory_window("main")->visible);

  app_.run_on_main([&] { (void)app_.memory_window("main")->destroy(); });
  EXPECT_TRUE(hand_over().empty());
}

}  // namespace
}  // namespace varnik::shell
