#pragma once

// Where the `notify` window goes: 360 logical pixels wide, as high as its content, its right
// edge 12 and its bottom edge 60 logical pixels in from the bottom-right corner of its
// monitor's full area. Every float is clamped into its integer's range before conversion.

#include <cstdint>

#include "platform/geometry.hpp"

namespace varnik::shell {

inline constexpr double kNotifyWidth = 360;
inline constexpr double kNotifyRightMargin = 12;
inline constexpr double kNotifyBottomMargin = 60;

// Rounded to the nearest integer (halves away from zero) and clamped to the type's range;
// NaN gives 0.
std::uint32_t round_to_u32(double value);
std::int32_t round_to_i32(double value);

// The scale factor to use: the window's answer when it is a finite positive number, else 1.
double usable_scale(double answered);

// The content height to use: at least 1 logical pixel.
double usable_height(double height);

// The physical inner size for a content height of `height` logical pixels at scale `scale`.
platform::PhysicalSize notify_size(double height, double scale);

// The physical outer position on `monitor` for that size.
platform::PhysicalPosition notify_position(const platform::Monitor& monitor, double height,
                                           double scale);

}  // namespace varnik::shell
