#pragma once

// The notification-area icon: one icon with an id, an RGBA image, a tooltip and a menu of
// items, with handlers for menu choices and icon clicks. Used on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayClick {
  MouseButton button = MouseButton::Left;
  MouseButtonState state = MouseButtonState::Up;
};

struct TrayIconConfig {
  std::string id;
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = true;
  std::function<void(std::string_view item_id)> on_menu;
  std::function<void(const TrayClick&)> on_click;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Status set_icon(const RgbaImage& icon) = 0;
};

class TrayHost {
 public:
  virtual ~TrayHost() = default;
  virtual Result<std::shared_ptr<TrayIcon>> build(TrayIconConfig config) = 0;
  virtual std::shared_ptr<TrayIcon> get(std::string_view id) = 0;
};

}  // namespace varnik::platform
