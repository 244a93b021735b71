#pragma once

// Monitors in physical pixels: GDK reports logical (application) pixels and an integer
// scale factor per monitor.

#include <gtk/gtk.h>

#include <optional>

#include "platform/geometry.hpp"

namespace varnik::platform::gtk {

// The monitor's full rectangle (not its work area) in physical pixels.
Monitor physical_monitor(GdkMonitor* monitor);
// The monitor the window is on (its centre), or the primary one while it has no place yet.
std::optional<Monitor> monitor_of_window(GtkWindow* window);
std::optional<Monitor> primary_monitor_of(GtkWidget* widget);
// The work area of the monitor the window is on, in logical pixels.
std::optional<GdkRectangle> work_area_of_window(GtkWindow* window);

}  // namespace varnik::platform::gtk
