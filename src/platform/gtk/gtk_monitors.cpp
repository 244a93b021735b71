/*
 * Finds the monitor a window belongs to, or the primary one, and reports its geometry. The public
 * functions share two lookups that may yield null, which they turn into an empty optional. Full
 * monitor rectangles are scaled to physical pixels, while the work area keeps GDK's logical
 * pixels, so the two must not be mixed without converting.
 */
#include "platform/gtk/gtk_monitors.hpp"

namespace varnik::platform::gtk {
namespace {

GdkMonitor* primary_gdk_monitor(GdkDisplay* display) {
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Displays without a primary output (Xvfb) still have a first one.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor;
}

GdkMonitor* gdk_monitor_of_window(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // GDK is asked about the window itself only once it is realized and mapped; before that the
  // requested position and size have to do.
  if (gdk_window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk_window)) {
      return monitor;
    }
  }
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &height);
  // Looks up the centre: a window at (100, 50) sized 800 × 600 gives the point (500, 350).
  if (GdkMonitor* monitor =
          gdk_display_get_monitor_at_point(display, x + width / 2, y + height / 2)) {
    return monitor;
  }
  return primary_gdk_monitor(display);
}

}  // namespace

Monitor physical_monitor(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor out;
  // Position and size are both multiplied: at scale 2, a 1920 × 1080 area at x = 1920 becomes 3840
  // × 2160 at x = 3840.
  out.position = {area.x * scale, area.y * scale};
  out.size = {static_cast<std::uint32_t>(area.width * scale),
              static_cast<std::uint32_t>(area.height * scale)};
  out.scale_factor = scale;
  return out;
}

std::optional<Monitor> monitor_of_window(GtkWindow* window) {
  GdkMonitor* monitor = gdk_monitor_of_window(window);
  if (monitor == nullptr) return std::nullopt;
  return physical_monitor(monitor);
}

std::optional<Monitor> primary_monitor_of(GtkWidget* widget) {
  GdkMonitor* monitor = primary_gdk_monitor(gtk_widget_get_display(widget));
  if (monitor == nullptr) return std::nullopt;
  return physical_monitor(monitor);
}

std::optional<GdkRectangle> work_area_of_window(GtkWindow* window) {
  GdkMonitor* monitor = gdk_monitor_of_window(window);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace varnik::platform::gtk
