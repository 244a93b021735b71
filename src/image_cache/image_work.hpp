#pragma once

// The two pieces of image work of a cache store, each blocking (run on the blocking pool):
// the full image re-encoded as JPEG, and the thumbnail bounded to 480 pixels a side.

#include <cstdint>

#include "image_cache/codec.hpp"

namespace varnik::image_cache {

inline constexpr std::uint32_t THUMB_MAX_SIDE = 480;
inline constexpr int THUMB_JPEG_QUALITY = 85;
inline constexpr int FULL_JPEG_QUALITY = 75;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// The size that fits within bound x bound keeping the aspect ratio, each side rounded (halves
// away from zero) and at least 1; an image not larger than the bound keeps its size.
Size fit_within(Size size, std::uint32_t bound);

// Failure: "Failed to decode image", or the encoder's message.
Result<ByteBuffer> reencode_as_jpeg(Bytes data);

// Failure: "Failed to decode image for thumb", or the encoder's message. GIF and WebP give
// their first frame. PNG keeps the decoded colour type; JPEG is written from the RGB channels.
Result<ByteBuffer> make_thumbnail(Bytes data, bool as_png);

}  // namespace varnik::image_cache
