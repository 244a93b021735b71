#include "platform/gtk/straight_paint.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <memory>
#include <system_error>

namespace varnik::platform::gtk {
namespace {

constexpr const char* kStateKey = "varnik-straight-paint";

// When the window's background is due: on the first draw after a map, and after a size change.
struct BackgroundDue {
  bool after_map = true;
  int width = 0;
  int height = 0;
};

BackgroundDue* due_of(GtkWidget* window) {
  return static_cast<BackgroundDue*>(g_object_get_data(G_OBJECT(window), kStateKey));
}

void on_map(GtkWidget* window, gpointer) {
  if (BackgroundDue* due = due_of(window)) due->after_map = true;
}

gboolean on_draw(GtkWidget* window, cairo_t* cr, gpointer) {
  BackgroundDue* due = due_of(window);
  if (due == nullptr) return FALSE;
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  if (due->after_map || width != due->width || height != due->height) {
    gtk_render_background(gtk_widget_get_style_context(window), cr, 0, 0, width, height);
    *due = BackgroundDue{false, width, height};
  }
  return FALSE;  // the window's own drawing goes on: its child, the web view, paints
}

}  // namespace

PaintSetting paint_setting_of(GtkWidget* window, bool transparent, bool composited) {
  // GTK decorates a decorated window itself on X11 when GTK_CSD is 1.
  const bool csd = gtk_window_get_decorated(GTK_WINDOW(window)) != FALSE &&
                   g_strcmp0(g_getenv("GTK_CSD"), "1") == 0;
  return PaintSetting{GDK_IS_X11_DISPLAY(gtk_widget_get_display(window)) != FALSE, transparent, csd,
                      has_gpu_render_node("/dev/dri"), composited};
}

bool paints_straight(const PaintSetting& setting) {
  return setting.x11_display && !setting.transparent && !setting.client_side_decorations &&
         !setting.gpu_render_node && setting.composited;
}

bool has_gpu_render_node(const std::filesystem::path& devices) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::filesystem::path& path = entry->path();
    if (path.filename().string().starts_with("renderD") &&
        ::access(path.c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

void paint_straight(GtkWidget* window) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(window, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // The window draws no background of its own on every frame: on_draw paints it when it is due.
  gtk_widget_set_app_paintable(window, TRUE);
  g_object_set_data_full(
      G_OBJECT(window), kStateKey, std::make_unique<BackgroundDue>().release(),
      [](gpointer due) { std::unique_ptr<BackgroundDue>(static_cast<BackgroundDue*>(due)); });
  g_signal_connect(window, "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), nullptr);
}

}  // namespace varnik::platform::gtk
