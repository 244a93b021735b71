#pragma once

// The web views' settings, and which windows composite their pages.
//
// A page WebKit composites is drawn through a GL compositor in its web process. A window whose
// page is a few still elements (the login window's code and buttons) gains nothing from it and
// draws in software instead: its web process then starts no GL compositor, which on a machine
// without a GPU is Mesa's software rasterizer, and the window is shown sooner (bench/README.md
// has the figures).
// Under automation every window composites: WebKit's automation screenshot of a view drawn
// without compositing crashes the program (WebKitGTK 2.50), and the end-to-end suites take
// such screenshots.

#include <webkit2/webkit2.h>

#include "platform/config.hpp"
#include "platform/gtk/gtk_object.hpp"

namespace varnik::platform::gtk {

// Developer tools on, no windows opened by scripts on their own, and without accelerated
// compositing unless `composited`.
GObjectPtr<WebKitSettings> new_web_settings(bool composited);

// Whether the view of a window built from `config` composites its page.
bool composites(const WindowConfig& config, bool automation);

}  // namespace varnik::platform::gtk
