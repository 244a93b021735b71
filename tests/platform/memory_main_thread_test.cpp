// The memory backend keeps GTK's rule: windows and the tray are touched on the main thread
// only. Off it, every such operation is refused and marked in the operation log, so a command
// that forgot its hop to the main thread fails its tests.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory_app.hpp"

namespace varnik::platform::memory {
namespace {

class MemoryMainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(app_.start(AppParts{})); }

  runtime::Runtime runtime_{1, 1};
  MemoryApp app_{builtin_config(), runtime_, "/nonexistent/varnik-test"};
};

TEST_F(MemoryMainThreadTest, WindowAndTrayOperationsOffTheMainThreadAreRefused) {
  const std::shared_ptr<Window> login = app_.get_window("login");
  ASSERT_TRUE(login);
  ASSERT_FALSE(app_.is_main_thread());
  app_.clear_operations();

  const std::vector<Status> refused = {login->show(), login->set_title("x"), login->eval("1"),
                                       login->destroy()};
  for (const Status& status : refused) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), kOffMainText);
  }
  EXPECT_EQ(login->is_visible().error(), kOffMainText);
  WindowConfig config;
  config.label = "live";
  config.url = "index.html";
  EXPECT_EQ(app_.build_window(config).error(), kOffMainText);
  EXPECT_EQ(app_.tray().build(TrayIconConfig{"main-tray"}).error(), kOffMainText);
  EXPECT_EQ(
      app_.operations(),
      (std::vector<std::string>{
          "login.show (off the main thread)", "login.set_title x (off the main thread)",
          "login.eval 1 (off the main thread)", "login.destroy (off the main thread)",
          "login.is_visible (off the main thread)", "build live index.html (off the main thread)",
          "tray.build main-tray (off the main thread)"}));
  EXPECT_FALSE(app_.memory_window("login")->destroyed);
  EXPECT_FALSE(app_.memory_window("live"));

  // The same on the main thread.
  app_.clear_operations();
  EXPECT_TRUE(app_.run_on_main([&] { return login->show(); }));
  auto tray = app_.run_on_main([&] { return app_.tray().build(TrayIconConfig{"main-tray"}); });
  ASSERT_TRUE(tray);
  EXPECT_EQ((*tray)->set_icon(RgbaImage{}).error(), kOffMainText);
  EXPECT_TRUE(app_.run_on_main([&] { return (*tray)->set_icon(RgbaImage{}); }));
  EXPECT_EQ(app_.operations(), (std::vector<std::string>{"login.show", "tray.build main-tray",
                                                         "tray.set_icon 0x0 (off the main thread)",
                                                         "tray.set_icon 0x0"}));
}

}  // namespace
}  // namespace varnik::platform::memory
