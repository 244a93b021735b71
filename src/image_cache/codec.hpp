#pragma once

// The image codec: decoding by our own format sniffing (libvips' PNG, JPEG, GIF and WebP
// buffer loaders, our own BMP decoder), the first frame of an animation, a 512 MiB bound on
// one decode checked from the header before the pixels are decoded; Lanczos3 resizing;
// JPEG and PNG encoding. Untrusted libvips operations are blocked once, on first use.
//
// Decode failures carry the codec's texts: "The image format could not be determined",
// "The image format <name> is not supported", "Memory limit exceeded", or
// "Format error decoding <name>: <what>".

#include <cstdint>
#include <string>
#include <vector>

#include "image_cache/image_format.hpp"
#include "platform/tray.hpp"  // RgbaImage
#include "runtime/result.hpp"

struct _VipsImage;

namespace varnik::image_cache {

inline constexpr std::uint64_t kMaxDecodeBytes = 536'870'912;

using ByteBuffer = std::vector<std::uint8_t>;

// One reference to a decoded (in-memory) image.
class Image {
 public:
  Image() = default;
  explicit Image(_VipsImage* image) : image_(image) {}
  ~Image();
  Image(Image&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  _VipsImage* get() const { return image_; }
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint32_t bands() const;
  // Bits of one channel (8, 16, 32...).
  std::uint32_t bits() const;

 private:
  _VipsImage* image_ = nullptr;
};

// Opens libvips, blocks its untrusted operations and turns its operation cache off, once; the
// reason when the library cannot be used (every decode then answers it).
Status ensure_codec();

Result<Image> decode_image(Bytes data, std::uint64_t max_bytes = kMaxDecodeBytes);

// A decode for a picture that is to be fitted within bound x bound. A JPEG of four or more
// times that size is decoded by the JPEG decoder itself at 1/2, 1/4 or 1/8 scale, never below
// twice the fitted size, so the Lanczos3 step still makes the final reduction; `width` and
// `height` are the image's own size, from its header.
struct FitDecode {
  Image image;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
Result<FitDecode> decode_image_to_fit(Bytes data, std::uint32_t bound,
                                      std::uint64_t max_bytes = kMaxDecodeBytes);

// Lanczos3 to exactly width x height.
Result<Image> resize_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height);

// 8-bit grey stays grey, 8-bit colour stays RGB; alpha is dropped, deeper channels brought to 8
// bits: what a full image re-encoded as JPEG holds.
Result<Image> to_grey_or_rgb8(const Image& image);
// 8-bit RGB: the colour channels of the image's RGBA pixels (grey is spread to three).
Result<Image> to_rgb8(const Image& image);
// 8-bit RGBA (opaque where the source has no alpha).
Result<platform::RgbaImage> to_rgba8(const Image& image);

// Baseline JPEG, every component sampled 1 x 1, no metadata; input 8-bit grey or RGB.
Result<ByteBuffer> encode_jpeg(const Image& image, int quality);
// PNG with the codec's default settings, keeping the image's channels and depth.
Result<ByteBuffer> encode_png(const Image& image);

// The RGBA image scaled by a box average to exactly width x height (not larger than the
// source): each target pixel is the mean of the source block that falls into it.
platform::RgbaImage box_shrink(const platform::RgbaImage& image, std::uint32_t width,
                               std::uint32_t height);

}  // namespace varnik::image_cache
