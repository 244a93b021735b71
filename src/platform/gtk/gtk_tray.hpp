#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <optional>

#include "platform/tray.hpp"

namespace varnik::platform::gtk {

std::unique_ptr<TrayHost> make_tray();

// The click a button event on the icon stands for: single presses and releases of the left,
// middle and right buttons; none for every other event (a double click's extra press, a side
// button), which the icon ignores.
std::optional<TrayClick> tray_click_of(const GdkEventButton& event);

}  // namespace varnik::platform::gtk
