#pragma once

// Image formats as recognised from the leading bytes of the data alone (no file name, no
// HTTP header). The signatures are tested in a fixed order and the first match wins.

#include <cstdint>
#include <span>
#include <string_view>

namespace varnik::image_cache {

enum class ImageFormat {
  Png,
  Jpeg,
  Gif,
  WebP,
  Tiff,
  Dds,
  Bmp,
  Ico,
  Hdr,
  Avif,
  OpenExr,
  Qoi,
  Pnm,
  Farbfeld,
  Unknown,
};

using Bytes = std::span<const std::uint8_t>;

ImageFormat sniff_format(Bytes data);

// The codec's name of a format, as its error texts show it ("Avif", "Tiff").
std::string_view format_name(ImageFormat format);

// The formats the codec decodes: PNG, JPEG, GIF, WebP and BMP.
bool is_decodable(ImageFormat format);

// The extension of a cached full image of this format ("png", "jpg", "gif", "webp", "bmp",
// "avif"; "jpg" for everything else).
std::string_view full_extension_for(ImageFormat format);

// PNG, GIF, WebP and AVIF are cached as the bytes received; the rest is re-encoded as JPEG.
bool is_kept_format(ImageFormat format);

}  // namespace varnik::image_cache
