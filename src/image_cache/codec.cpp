/*
 * Decodes, converts, resizes and encodes pictures through libvips, with bitmaps read by the
 * project's own decoder and then handed to the library. A decode prepares the library once,
 * recognises the format from the bytes, holds the size announced by the header against the
 * caller's limit and only then expands the pixels. Pictures travel as handles that own one
 * reference to a libvips object; conversions return new handles and leave their input unchanged.
 * Library functions are reached through a table that a decode must have opened first, and failures
 * come back as text.
 */
#include "image_cache/codec.hpp"

#include <algorithm>
#include <mutex>
#include <string_view>

#include <fmt/format.h>
#include "image_cache/bmp_decoder.hpp"
#include "image_cache/vips_library.hpp"

namespace varnik::image_cache {
namespace {

// The library's table; every Image comes from a decode, which has opened it (ensure_codec).
const VipsLibrary& vips() {
  return *vips_library().value();
}

// The codec's last message, first line only, and the error buffer cleared.
std::string take_vips_error() {
  char* text = vips().error_buffer_copy();
  std::string message = text != nullptr ? text : "";
  // The copy belongs to this function; g_free accepts null, so no test is needed.
  g_free(text);
  const auto end = message.find('\n');
  if (end != std::string::npos) message.resize(end);
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r')) message.pop_back();
  return message.empty() ? "unknown codec error" : message;
}

Error codec_error() {
  return fail(take_vips_error());
}

Error format_error(ImageFormat format, std::string_view what) {
  return fail(fmt::format("Format error decoding {}: {}", format_name(format), what));
}

// Changes only the label that says how the channels are to be read; the pixel values stay as they
// are.
Result<Image> with_interpretation(const Image& in, VipsInterpretation interpretation) {
  VipsImage* out = nullptr;
  if (vips().copy(in.get(), &out, "interpretation", interpretation, nullptr) != 0) {
    return codec_error();
  }
  return Image(out);
}

// `jpeg_shrink` (1, 2, 4 or 8): a JPEG decoded at that fraction of its size by the decoder.
Result<Image> load_with_vips(Bytes data, ImageFormat format, int jpeg_shrink = 1) {
  // The cast only suits the C interface. The returned picture reads from these bytes lazily, so
  // they must stay alive until its pixels have been copied to memory.
  void* buffer = const_cast<std::uint8_t*>(data.data());
  const std::size_t size = data.size();
  VipsImage* raw = nullptr;
  // Starts as a failure, so a format without a loader below ends in the error return.
  int rc = -1;
  switch (format) {
    case ImageFormat::Png:
      // Sequential access means the pixels can be read once, from top to bottom, which is why
      // decode_pixels copies them to memory. Failing on truncation turns a cut-off file into an
      // error instead of a partly filled picture; the other loaders use the same two options.
      rc = vips().pngload_buffer(buffer, size, &raw, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                 VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    case ImageFormat::Jpeg:
      rc = vips().jpegload_buffer(buffer, size, &raw, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, "shrink", jpeg_shrink, nullptr);
      break;
    case ImageFormat::Gif:
      rc = vips().gifload_buffer(buffer, size, &raw, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                 VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    case ImageFormat::WebP:
      rc = vips().webpload_buffer(buffer, size, &raw, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    default:
      break;
  }
  if (rc != 0) return format_error(format, take_vips_error());
  return Image(raw);
}

Result<Image> image_from_bmp(Bytes data, std::uint64_t max_bytes) {
  Result<BmpPixels> pixels = decode_bmp(data, max_bytes);
  if (!pixels) {
    // The limit text is passed on bare, the same as for the other formats; other failures gain the
    // format prefix.
    if (pixels.error() == kMemoryLimitText) return fail(kMemoryLimitText);
    return format_error(ImageFormat::Bmp, pixels.error());
  }
  // The copying variant is needed because the decoder's pixel vector is destroyed on return.
  VipsImage* raw = vips().image_new_from_memory_copy(
      pixels->pixels.data(), pixels->pixels.size(), static_cast<int>(pixels->width),
      static_cast<int>(pixels->height), static_cast<int>(pixels->bands), VIPS_FORMAT_UCHAR);
  if (raw == nullptr) return codec_error();
  return with_interpretation(Image(raw), VIPS_INTERPRETATION_sRGB);
}

Result<Image> extract_bands(const Image& in, int first, int count) {
  VipsImage* out = nullptr;
  if (vips().extract_band(in.get(), &out, first, "n", count, nullptr) != 0) return codec_error();
  return Image(out);
}

// Channels brought to 8 bits: 16-bit values keep their high byte, others are clipped.
Result<Image> to_8bit(const Image& in) {
  const VipsBandFormat format = vips().image_get_format(in.get());
  if (format == VIPS_FORMAT_UCHAR) {
    VipsImage* same = in.get();
    // The new handle will drop one reference when it dies, so it needs one of its own beside the
    // input's.
    g_object_ref(same);
    return Image(same);
  }
  VipsImage* shifted = nullptr;
  if (format == VIPS_FORMAT_USHORT) {
    // The shift must come before the cast: 0x1234 becomes 0x12, whereas the cast alone would clip
    // it to 255.
    if (vips().rshift_const1(in.get(), &shifted, 8, nullptr) != 0) return codec_error();
  } else {
    shifted = in.get();
    g_object_ref(shifted);
  }
  // Releases the intermediate picture on each return path; the cast result holds its own reference
  // to what it needs.
  const Image holder(shifted);
  VipsImage* out = nullptr;
  if (vips().cast_uchar(holder.get(), &out, nullptr) != 0) return codec_error();
  return Image(out);
}

// Copies the library's buffer into our own type and frees the original, so it must be called only
// after a successful save.
Result<ByteBuffer> take_buffer(void* buffer, std::size_t length) {
  ByteBuffer bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return bytes;
}

}  // namespace

Image::~Image() {
  if (image_ != nullptr) g_object_unref(image_);
}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    if (image_ != nullptr) g_object_unref(image_);
    image_ = other.image_;
    // The emptied source then releases nothing in its destructor.
    other.image_ = nullptr;
  }
  return *this;
}

std::uint32_t Image::width() const {
  return static_cast<std::uint32_t>(vips().image_get_width(image_));
}
std::uint32_t Image::height() const {
  return static_cast<std::uint32_t>(vips().image_get_height(image_));
}
std::uint32_t Image::bands() const {
  return static_cast<std::uint32_t>(vips().image_get_bands(image_));
}
// Bits of one channel value, not of a whole pixel: 16 for unsigned short data.
std::uint32_t Image::bits() const {
  return static_cast<std::uint32_t>(vips().format_sizeof(vips().image_get_format(image_)) * 8);
}

Status ensure_codec() {
  // The static initialiser runs once, even with several threads arriving together. A failure is
  // remembered as well, and later calls answer it without another attempt.
  static const Status ready = []() -> Status {
    Result<const VipsLibrary*> library = vips_library();
    if (!library) return library.take_error();
    const VipsLibrary& lib = **library;
    // Current minus age names the oldest interface a library still supports: current 58 with age
    // 16 gives 42. The loaded library must agree with the headers used for the build, or calls
    // through the table could have the wrong signatures.
    if (lib.version(3) - lib.version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
      return fail("libvips has another ABI than the one the program was built for");
    }
    if (lib.init("varnik") != 0) return fail("libvips could not be initialised");
    // Turns off the operations that libvips flags as untrusted; it follows init, which registers
    // them.
    lib.block_untrusted_set(TRUE);
    // With the operation cache at zero, the library does not hold on to finished operations and
    // their pictures.
    lib.cache_set_max(0);
    // Damaged input is answered as an error value; the codec's own warnings are not printed.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
    return ok();
  }();
  return ready;
}

namespace {

// Size of the expanded pixels, not of the file: 4000 x 3000 with 3 channels of 8 bits gives
// 36,000,000. The first factor is widened so that the whole product is computed in 64 bits.
std::uint64_t decoded_bytes(const Image& header) {
  return std::uint64_t{header.width()} * header.height() * header.bands() * (header.bits() / 8);
}

// Decodes the pixels of a loaded header into memory; CMYK becomes sRGB.
Result<Image> decode_pixels(const Image& header, ImageFormat format) {
  // This copy makes the lazy loader run, so damage behind the header shows up here. The result no
  // longer depends on the input bytes.
  VipsImage* decoded = vips().image_copy_memory(header.get());
  if (decoded == nullptr) return format_error(format, take_vips_error());
  Image image(decoded);
  // CMYK has four channels, and the later conversions would take the fourth for alpha, so it has
  // to be converted here.
  if (vips().image_get_interpretation(image.get()) == VIPS_INTERPRETATION_CMYK) {
    VipsImage* rgb = nullptr;
    if (vips().colourspace(image.get(), &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      return format_error(format, take_vips_error());
    }
    const Image holder(rgb);
    // The colour conversion is lazy too; a second copy carries it out now and brings its errors to
    // the surface here.
    VipsImage* in_memory = vips().image_copy_memory(holder.get());
    if (in_memory == nullptr) return format_error(format, take_vips_error());
    return Image(in_memory);
  }
  return image;
}

// The header of decodable data, after the format and memory checks.
Result<Image> checked_header(Bytes data, ImageFormat format, std::uint64_t max_bytes) {
  if (format == ImageFormat::Unknown) return fail("The image format could not be determined");
  if (!is_decodable(format)) {
    return fail(fmt::format("The image format {} is not supported", format_name(format)));
  }
  // Loaded without reduction, so the limit below is applied to the full-size picture even when a
  // JPEG is reduced afterwards.
  Result<Image> header = load_with_vips(data, format);
  if (!header) return header;
  // The loaders are lazy: so far only the header has been read.
  if (decoded_bytes(*header) > max_bytes) return fail(kMemoryLimitText);
  return header;
}

// The JPEG decoder's own reduction for a picture to be fitted within `bound`: the largest of
// 2, 4 and 8 that leaves at least twice the fitted size.
int jpeg_shrink_for(std::uint32_t width, std::uint32_t height, std::uint32_t bound) {
  // The tighter side decides. For 4000 x 3000 within 500 the factor is 8, which selects 4 and
  // leaves 1000 x 750, twice the fitted 500 x 375. The resampler then still has detail to work
  // with. The bound must not be zero.
  const double factor =
      std::max(static_cast<double>(width) / bound, static_cast<double>(height) / bound);
  if (factor >= 16) return 8;
  if (factor >= 8) return 4;
  if (factor >= 4) return 2;
  return 1;
}

}  // namespace

Result<Image> decode_image(Bytes data, std::uint64_t max_bytes) {
  if (Status ready = ensure_codec(); !ready) return ready.take_error();
  const ImageFormat format = sniff_format(data);
  // Bitmaps leave the common path here because load_with_vips has no loader for them; their
  // decoder applies the limit itself.
  if (format == ImageFormat::Bmp) return image_from_bmp(data, max_bytes);
  Result<Image> header = checked_header(data, format, max_bytes);
  if (!header) return header;
  return decode_pixels(*header, format);
}

Result<FitDecode> decode_image_to_fit(Bytes data, std::uint32_t bound, std::uint64_t max_bytes) {
  if (Status ready = ensure_codec(); !ready) return ready.take_error();
  const ImageFormat format = sniff_format(data);
  FitDecode out;
  if (format == ImageFormat::Bmp) {
    Result<Image> image = image_from_bmp(data, max_bytes);
    if (!image) return image.take_error();
    out.image = std::move(image).value();
  } else {
    Result<Image> header = checked_header(data, format, max_bytes);
    if (!header) return header.take_error();
    const int shrink =
        format == ImageFormat::Jpeg ? jpeg_shrink_for(header->width(), header->height(), bound) : 1;
    // Taken before the header is replaced below, because the caller is given the original size and
    // not the reduced one.
    out.width = header->width();
    out.height = header->height();
    if (shrink > 1) {
      // The reduction is an option of the loader, so the same bytes are opened a second time.
      Result<Image> shrunk = load_with_vips(data, format, shrink);
      if (!shrunk) return shrunk.take_error();
      header = std::move(shrunk);
    }
    Result<Image> image = decode_pixels(*header, format);
    if (!image) return image.take_error();
    out.image = std::move(image).value();
  }
  // Only the bitmap path arrives without a size; its picture was decoded in full, so its own size
  // is the original one.
  if (out.width == 0) {
    out.width = out.image.width();
    out.height = out.image.height();
  }
  return out;
}

Result<Image> resize_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height) {
  // The two scales are independent, so the target need not keep the proportions. Neither side of
  // the source may be zero.
  const double hscale = static_cast<double>(width) / image.width();
  const double vscale = static_cast<double>(height) / image.height();
  VipsImage* raw = nullptr;
  // A gap of 0 leaves out the quick preliminary shrink, so the Lanczos kernel does the whole
  // reduction.
  if (vips().resize(image.get(), &raw, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3,
                    "gap", 0.0, nullptr) != 0) {
    return codec_error();
  }
  Image out(raw);
  if (out.width() == width && out.height() == height) return out;
  // Rounding inside the resampler may leave one pixel over or short: crop or repeat the edge.
  VipsImage* exact = nullptr;
  // Anchored at the top left: for a target of 300, a width of 301 loses its last column and 299
  // has its last column repeated.
  if (vips().embed(out.get(), &exact, 0, 0, static_cast<int>(width), static_cast<int>(height),
                   "extend", VIPS_EXTEND_COPY, nullptr) != 0) {
    return codec_error();
  }
  return Image(exact);
}

Result<Image> to_grey_or_rgb8(const Image& image) {
  const std::uint32_t bands = image.bands();
  // One or two channels are read as grey with optional alpha, three or more as RGB with extras.
  // Alpha is cut off, not blended against a background.
  Result<Image> colour = bands <= 2 ? extract_bands(image, 0, 1) : extract_bands(image, 0, 3);
  if (!colour) return colour;
  Result<Image> eight = to_8bit(*colour);
  if (!eight) return eight;
  return with_interpretation(*eight,
                             bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
}

Result<Image> to_rgb8(const Image& image) {
  Result<Image> colour = to_grey_or_rgb8(image);
  if (!colour) return colour;
  if (colour->bands() == 3) return colour;
  // The three entries borrow the same picture, so no references are added; the handle above must
  // live through the join.
  VipsImage* grey[3] = {colour->get(), colour->get(), colour->get()};
  VipsImage* joined = nullptr;
  if (vips().bandjoin(grey, &joined, 3, nullptr) != 0) return codec_error();
  return with_interpretation(Image(joined), VIPS_INTERPRETATION_sRGB);
}

Result<platform::RgbaImage> to_rgba8(const Image& image) {
  Result<Image> rgb = to_rgb8(image);
  if (!rgb) return rgb.take_error();
  const std::uint32_t bands = image.bands();
  Image rgba;
  // Alpha is the second channel beside grey and the fourth beside RGB. It is taken from the
  // original picture because the RGB conversion has already dropped it. Pictures with one or three
  // channels get a constant 255 instead.
  if (bands == 2 || bands >= 4) {
    Result<Image> alpha = extract_bands(image, static_cast<int>(bands == 2 ? 1 : 3), 1);
    if (!alpha) return alpha.take_error();
    Result<Image> alpha8 = to_8bit(*alpha);
    if (!alpha8) return alpha8.take_error();
    VipsImage* both[2] = {rgb->get(), alpha8->get()};
    VipsImage* joined = nullptr;
    if (vips().bandjoin(both, &joined, 2, nullptr) != 0) return codec_error();
    rgba = Image(joined);
  } else {
    VipsImage* joined = nullptr;
    if (vips().bandjoin_const1(rgb->get(), &joined, 255.0, nullptr) != 0) return codec_error();
    rgba = Image(joined);
  }
  std::size_t size = 0;
  // Runs the pending conversions and returns a block that must be freed here once it has been
  // copied.
  void* memory = vips().image_write_to_memory(rgba.get(), &size);
  if (memory == nullptr) return codec_error();
  platform::RgbaImage out;
  out.width = rgba.width();
  out.height = rgba.height();
  out.rgba.assign(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
  g_free(memory);
  return out;
}

Result<ByteBuffer> encode_jpeg(const Image& image, int quality) {
  void* buffer = nullptr;
  std::size_t length = 0;
  // Colour is kept at full resolution, metadata is dropped, and the file is written as a plain
  // baseline JPEG with the default coding tables.
  if (vips().jpegsave_buffer(image.get(), &buffer, &length, "Q", quality, "subsample_mode",
                             VIPS_FOREIGN_SUBSAMPLE_OFF, "strip", TRUE, "interlace", FALSE,
                             "optimize_coding", FALSE, nullptr) != 0) {
    return codec_error();
  }
  return take_buffer(buffer, length);
}

Result<ByteBuffer> encode_png(const Image& image) {
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips().pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
    return codec_error();
  }
  return take_buffer(buffer, length);
}

// Averages the block of source pixels behind each target pixel, treating the four channels
// separately, alpha included. The source must have at least one pixel whenever the target has.
platform::RgbaImage box_shrink(const platform::RgbaImage& image, std::uint32_t width,
                               std::uint32_t height) {
  platform::RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(std::size_t{width} * height * 4);
  const std::uint64_t src_w = image.width;
  const std::uint64_t src_h = image.height;
  for (std::uint32_t ty = 0; ty < height; ++ty) {
    const std::uint64_t y0 = ty * src_h / height;
    const std::uint64_t y1 = std::max(y0 + 1, (ty + 1) * src_h / height);
    for (std::uint32_t tx = 0; tx < width; ++tx) {
      // Integer bounds tile the source without gaps or overlap when shrinking: 10 columns to 4
      // give 0-2, 2-5, 5-7 and 7-10, each end excluded. The products are 64-bit.
      const std::uint64_t x0 = tx * src_w / width;
      // At least one column is taken, so the count below cannot be zero; when the target is wider
      // than the source, columns repeat.
      const std::uint64_t x1 = std::max(x0 + 1, (tx + 1) * src_w / width);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint64_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = image.rgba.data() + (y * src_w + x0) * 4;
        for (std::uint64_t x = x0; x < x1; ++x, row += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += row[c];
        }
      }
      const std::uint64_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* dst = out.rgba.data() + (std::size_t{ty} * width + tx) * 4;
      // Half the count is added to round to nearest: a sum of 5 over 2 pixels gives 3.
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace varnik::image_cache
