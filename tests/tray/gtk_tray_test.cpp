// The GtkStatusIcon tray on a real display (skipped without one): it builds from the
// configuration, is found by its id, takes a new image and refuses a malformed one; the button
// events it turns into clicks.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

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

// Only the left, middle and right buttons are clicks; a side button (8, 9 on most mice) or a
// scroll button of an old server neither toggles a window nor opens the menu.
TEST(GtkTrayTest, OnlyTheThreeMainButtonsClick) {
  struct Case {
    GdkEventType type;
    guint button;
    std::optional<TrayClick> click;
  };
  using B = MouseButton;
  using S = MouseButtonState;
  const std::vector<Case> cases = {
      {GDK_BUTTON_PRESS, 1, TrayClick{B::Left, S::Down}},
      {GDK_BUTTON_RELEASE, 1, TrayClick{B::Left, S::Up}},
      {GDK_BUTTON_RELEASE, 2, TrayClick{B::Middle, S::Up}},
      {GDK_BUTTON_PRESS, 3, TrayClick{B::Right, S::Down}},
      {GDK_BUTTON_RELEASE, 3, TrayClick{B::Right, S::Up}},
      {GDK_BUTTON_RELEASE, 0, std::nullopt},
      {GDK_BUTTON_RELEASE, 4, std::nullopt},
      {GDK_BUTTON_RELEASE, 5, std::nullopt},
      {GDK_BUTTON_PRESS, 8, std::nullopt},
      {GDK_BUTTON_RELEASE, 8, std::nullopt},
      {GDK_BUTTON_RELEASE, 9, std::nullopt},
      {GDK_2BUTTON_PRESS, 1, std::nullopt},
      {GDK_3BUTTON_PRESS, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " button " + std::to_string(c.button));
    GdkEventButton event{};
    event.type = c.type;
    event.button = c.button;
    const std::optional<TrayClick> click = tray_click_of(event);
    ASSERT_EQ(click.has_value(), c.click.has_value());
    if (!click) continue;
    EXPECT_EQ(click->button, c.click->button);
    EXPECT_EQ(click->state, c.click->state);
  }
}

}  // namespace
}  // namespace varnik::platform::gtk
