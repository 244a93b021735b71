#pragma once

// A small decoder of Windows bitmaps of our own: the core, info and V2 to V5 headers; 1, 4 and
// 8 bits per pixel with a palette (also run-length encoded), 16, 24 and 32 bits with the
// default or given bit masks. An alpha mask gives four channels, else three. The size of the
// pixels is checked from the header before anything is allocated.

#include <cstdint>
#include <string>
#include <vector>

#include "image_cache/image_format.hpp"
#include "runtime/result.hpp"

namespace varnik::image_cache {

struct BmpPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bands = 3;           // 3 (RGB) or 4 (RGBA)
  std::vector<std::uint8_t> pixels;  // rows from the top, 8 bits per channel
};

// Failures: kMemoryLimitText when the pixels would exceed `max_bytes`; otherwise a text that
// describes the damage.
Result<BmpPixels> decode_bmp(Bytes data, std::uint64_t max_bytes);

inline constexpr const char* kMemoryLimitText = "Memory limit exceeded";

}  // namespace varnik::image_cache
