// Which windows paint straight into their X window, how a render node and GTK's own decorations
// are found, and what such a window draws of its own: its background on the first draw after a
// map or a size change, and nothing on the frames between, which the web view paints alone (the
// window cases on a real display; skipped without one).

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/gtk/straight_paint.hpp"
#include "temp_dir.hpp"

namespace varnik::platform::gtk {
namespace {

// Exercises the straight-paint code from a pure decision up to live windows. The decision cases
// feed paints_straight() hand-made settings, and paint_setting_of() is then asked to derive such
// settings from a real GTK window and the environment. The last two tests compare a window given
// to paint_straight() with an untouched one through draws_anything(), whose call order matters,
// since one draw uses up the pending background.
TEST(StraightPaintTest, OnlyOpaqueCompositedWindowsOnX11WithoutARenderNode) {
  struct Case {
    PaintSetting setting;
    bool straight;
  };
  // Each refused case differs from the accepted first one in a single field, so each condition
  // must be enough alone. The first names only x11_display and so also relies on composited being
  // true by default.
  const Case cases[] = {
      {{.x11_display = true}, true},
      {{.x11_display = true, .transparent = true}, false},
      {{.x11_display = true, .client_side_decorations = true}, false},
      {{.x11_display = true, .gpu_render_node = true}, false},
      {{.x11_display = true, .composited = false}, false},
      {{.x11_display = false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paints_straight(c.setting), c.straight)
        << "x11=" << c.setting.x11_display << " transparent=" << c.setting.transparent
        << " csd=" << c.setting.client_side_decorations
        << " render node=" << c.setting.gpu_render_node << " composited=" << c.setting.composited;
  }
}

TEST(StraightPaintTest, ARenderNodeIsARenderDEntry) {
  // Here testing is varnik::platform::testing, which hides GoogleTest's namespace of the same
  // name.
  const testing::TempDir devices;
  EXPECT_FALSE(has_gpu_render_node(devices.path() / "missing"));
  EXPECT_FALSE(has_gpu_render_node(devices.path()));
  std::ofstream(devices.path() / "card0") << "";
  EXPECT_FALSE(has_gpu_render_node(devices.path()));
  // An empty regular file is enough, so the entry's name decides and not its being a device.
  std::ofstream(devices.path() / "renderD128") << "";
  EXPECT_TRUE(has_gpu_render_node(devices.path()));
}

TEST(StraightPaintTest, GtkDecoratesADecoratedWindowItselfWhenGtkCsdIsOne) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set after GTK's start and the window's creation, so the answer must come from the environment
  // as it is at the call.
  g_setenv("GTK_CSD", "1", TRUE);
  EXPECT_TRUE(paint_setting_of(window, false, true).client_side_decorations);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  EXPECT_FALSE(paint_setting_of(window, false, true).client_side_decorations);
  gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
  // Also keeps the variable from reaching later tests in this process.
  g_unsetenv("GTK_CSD");
  EXPECT_FALSE(paint_setting_of(window, false, true).client_side_decorations);
  EXPECT_TRUE(paint_setting_of(window, false, true).x11_display);
  EXPECT_FALSE(paint_setting_of(window, false, false).composited);
  gtk_widget_destroy(window);
}

// Draws the window into a cleared image and tells whether anything was painted.
bool draws_anything(GtkWidget* window) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int size = cairo_image_surface_get_stride(surface) * 64;
  bool painted = false;
  // Any nonzero byte counts, alpha included: an opaque black background still leaves 255 in each
  // pixel's alpha, while an untouched image is all zeros.
  for (int i = 0; i < size && !painted; ++i) painted = pixels[i] != 0;
  cairo_surface_destroy(surface);
  return painted;
}

TEST(StraightPaintTest, TheBackgroundIsPaintedAfterAMapOrASizeChangeOnly) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  // Comes before the window is shown, so that the first map is already one it can react to.
  paint_straight(window);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_FALSE(gtk_widget_get_double_buffered(window));
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(window);
  EXPECT_TRUE(draws_anything(window)) << "the first draw after the map";
  EXPECT_FALSE(draws_anything(window)) << "a frame between";

  gtk_widget_hide(window);
  gtk_widget_show(window);
  EXPECT_TRUE(draws_anything(window)) << "the first draw after a second map";
  EXPECT_FALSE(draws_anything(window));

  // Differs from the 200 by 100 default and is allocated by hand, so the test needn't wait for a
  // window manager to resize anything.
  GtkAllocation bigger{0, 0, 300, 150};
  gtk_widget_size_allocate(window, &bigger);
  EXPECT_TRUE(draws_anything(window)) << "the first draw after a size change";
  EXPECT_FALSE(draws_anything(window));
  gtk_widget_destroy(window);
}

TEST(StraightPaintTest, AWindowLeftToGtkPaintsItsBackgroundOnEveryDraw) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  EXPECT_TRUE(draws_anything(window));
  // The second draw is the control: it shows that the empty frames above come from
  // paint_straight() and not from how draws_anything() measures.
  EXPECT_TRUE(draws_anything(window));
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace varnik::platform::gtk
