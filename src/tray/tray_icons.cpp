/*
 * Supplies the two images that flashing alternates between, each returned by value so that callers
 * own their copy.
 */
#include "tray/tray_icons.hpp"

namespace varnik::tray {

platform::RgbaImage transparent_icon() {
  constexpr std::uint32_t kSide = 16;
  return platform::RgbaImage{kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4, 0)};
}

std::optional<platform::RgbaImage> normal_icon(const platform::App& app) {
  return app.config().default_window_icon;
}

}  // namespace varnik::tray
