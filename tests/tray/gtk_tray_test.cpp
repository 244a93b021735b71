// The GtkStatusIcon tray on a real display (skipped without one): it builds from the
// configuration, is found by its id, takes a new image and refuses a malformed one.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "platform/app_icon.hpp"
#include "platform/gtk/gtk_tray.hpp"

namespace varnik::platform::gtk {
namespace {

TEST(GtkTrayTest, BuildsFindsAndChangesTheIcon) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  const auto host = make_tray();
  TrayIconConfig config;
  config.id = "main-tray";
  config.icon = app_icon();
  config.tooltip = "Varnik";
  config.menu = {{"show", "显示窗口"}, {"quit", "退出"}};
  Result<std::shared_ptr<TrayIcon>> icon = host->build(config);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(host->get("main-tray"), *icon);
  EXPECT_EQ(host->get("other"), nullptr);
  EXPECT_FALSE(host->build(config));  // one icon per id

  EXPECT_TRUE((*icon)->set_icon(RgbaImage{16, 16, std::vector<std::uint8_t>(1024, 0)}));
  EXPECT_FALSE((*icon)->set_icon(RgbaImage{16, 16, std::vector<std::uint8_t>(10, 0)}));
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace
}  // namespace varnik::platform::gtk
