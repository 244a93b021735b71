/*
 * Computes bounded sizes and turns encoded image bytes into a full JPEG or a thumbnail. Both
 * conversions decode, adjust the pixels, then encode, and the first failing step ends them.
 */
#include "image_cache/image_work.hpp"

#include <algorithm>
#include <cmath>

namespace varnik::image_cache {

// The smaller of the two ratios wins so that both sides fit: 1000 x 600 with bound 480 takes 0.48,
// not 0.8, and gives 480 x 288.
Size fit_within(Size size, std::uint32_t bound) {
  if (size.width <= bound && size.height <= bound) return size;
  const double ratio =
      std::min(static_cast<double>(bound) / size.width, static_cast<double>(bound) / size.height);
  auto side = [ratio](std::uint32_t length) {
    const double scaled = std::round(static_cast<double>(length) * ratio);
    // A very thin image would otherwise lose a side: 2000 x 1 at ratio 0.24 rounds its height to
    // 0.
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(scaled));
  };
  return Size{side(size.width), side(size.height)};
}

Result<ByteBuffer> reencode_as_jpeg(Bytes data) {
  Result<Image> decoded = decode_image(data);
  if (!decoded) return fail("Failed to decode image");
  Result<Image> pixels = to_grey_or_rgb8(*decoded);
  if (!pixels) return pixels.take_error();
  return encode_jpeg(*pixels, FULL_JPEG_QUALITY);
}

Result<ByteBuffer> make_thumbnail(Bytes data, bool as_png) {
  Result<FitDecode> decoded = decode_image_to_fit(data, THUMB_MAX_SIDE);
  if (!decoded) return fail("Failed to decode image for thumb");
  Image image = std::move(decoded->image);
  const Size source{decoded->width, decoded->height};
  // Measured from the size the decoder reports; an equal target skips the resampling.
  const Size target = fit_within(source, THUMB_MAX_SIDE);
  if (!(target == source)) {
    Result<Image> scaled = resize_lanczos3(image, target.width, target.height);
    if (!scaled) return scaled.take_error();
    image = std::move(scaled).value();
  }
  if (as_png) return encode_png(image);
  Result<Image> rgb = to_rgb8(image);
  if (!rgb) return rgb.take_error();
  return encode_jpeg(*rgb, THUMB_JPEG_QUALITY);
}

}  // namespace varnik::image_cache
