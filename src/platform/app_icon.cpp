#include "platform/app_icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnik::platform {
namespace {

constexpr std::uint32_t kSide = 32;

struct Point {
  double x;
  double y;
};

// Distance from p to the segment a-b.
double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double t =
      std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Coverage (0..1) of a pixel centre by a shape whose signed distance is `d` (inside < 0),
// with a one-pixel soft edge.
double coverage(double d) {
  return std::clamp(0.5 - d, 0.0, 1.0);
}

// Signed distance to a square of side kSide with rounded corners.
double rounded_square_distance(Point p) {
  constexpr double kRadius = 7.0;
  constexpr double kHalf = kSide / 2.0;
  const double qx = std::fabs(p.x - kHalf) - (kHalf - kRadius);
  const double qy = std::fabs(p.y - kHalf) - (kHalf - kRadius);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - kRadius;
}

}  // namespace

RgbaImage app_icon() {
  RgbaImage image{kSide, kSide, std::vector<std::uint8_t>(kSide * kSide * 4, 0)};
  constexpr Point kLeft{9.5, 9.0};
  constexpr Point kBottom{16.0, 24.0};
  constexpr Point kRight{22.5, 9.0};
  constexpr double kStroke = 1.9;  // half the width of the V's strokes
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const Point p{x + 0.5, y + 0.5};
      const double base = coverage(rounded_square_distance(p));
      const double stroke =
          std::min(segment_distance(p, kLeft, kBottom), segment_distance(p, kBottom, kRight)) -
          kStroke;
      const double white = coverage(stroke) * base;
      // Blue #2563EB blended towards white where the V covers the pixel.
      const auto mix = [white](double from) {
        return static_cast<std::uint8_t>(std::lround(from + (255.0 - from) * white));
      };
      std::uint8_t* px = &image.rgba[(y * kSide + x) * 4];
      px[0] = mix(0x25);
      px[1] = mix(0x63);
      px[2] = mix(0xEB);
      px[3] = static_cast<std::uint8_t>(std::lround(255.0 * base));
    }
  }
  return image;
}

}  // namespace varnik::platform
