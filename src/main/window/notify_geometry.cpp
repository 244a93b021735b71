/*
 * Logical sizes and margins are multiplied by the scale in floating point and turned into integers
 * only at the end. Size and position share usable_height, so both work from the same height.
 */
#include "main/window/notify_geometry.hpp"

#include <cmath>
#include <limits>

namespace varnik::shell {
namespace {

template <class T>
T round_clamped(double value) {
  // NaN fails both range comparisons below and would reach the cast, where the conversion is
  // undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // Both limits of a 32-bit integer are exact in a double, so these comparisons lose nothing.
  constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<T>::max());
  if (rounded <= kLow) return std::numeric_limits<T>::min();
  if (rounded >= kHigh) return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

}  // namespace

std::uint32_t round_to_u32(double value) {
  return round_clamped<std::uint32_t>(value);
}
std::int32_t round_to_i32(double value) {
  return round_clamped<std::int32_t>(value);
}

double usable_scale(double answered) {
  return std::isfinite(answered) && answered > 0 ? answered : 1.0;
}

double usable_height(double height) {
  // NaN fails the comparison and becomes 1 too; infinity passes and is clamped on conversion.
  return height >= 1 ? height : 1.0;
}

platform::PhysicalSize notify_size(double height, double scale) {
  return {round_to_u32(kNotifyWidth * scale), round_to_u32(usable_height(height) * scale)};
}

platform::PhysicalPosition notify_position(const platform::Monitor& monitor, double height,
                                           double scale) {
  const double width = kNotifyWidth * scale;
  const double physical_height = usable_height(height) * scale;
  // For a 1920 by 1080 monitor at the origin, scale 1.5 and height 200, x is 1920 - 540 - 18 =
  // 1362 and y is 1080 - 300 - 90 = 690.
  const double x = static_cast<double>(monitor.position.x) +
                   static_cast<double>(monitor.size.width) - width - kNotifyRightMargin * scale;
  const double y = static_cast<double>(monitor.position.y) +
                   static_cast<double>(monitor.size.height) - physical_height -
                   kNotifyBottomMargin * scale;
  return {round_to_i32(x), round_to_i32(y)};
}

}  // namespace varnik::shell
