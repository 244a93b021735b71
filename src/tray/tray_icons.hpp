#pragma once

#include <optional>

#include "platform/app.hpp"

namespace varnik::tray {

// The icon shown during the dark half of a flash: 16 by 16, every byte zero.
platform::RgbaImage transparent_icon();

// A copy of the application's default window icon, if it has one.
std::optional<platform::RgbaImage> normal_icon(const platform::App& app);

}  // namespace varnik::tray
