/*
 * Tells an image's format from its signature bytes, then answers by that format what a cache store
 * has to know. sniff_format is the one function that looks at data; the others take its result and
 * keep no state. Data without a known signature, empty data included, becomes Unknown, which is
 * neither decodable nor kept and takes the jpg extension.
 */
#include "image_cache/image_format.hpp"

#include <algorithm>
#include <cstring>

namespace varnik::image_cache {
namespace {

bool starts_with_at(Bytes data, std::size_t offset, std::string_view signature) {
  // Checked before memcmp so that short data is a plain mismatch, not a read past its end: "WEBP"
  // at offset 8 needs 12 bytes.
  if (data.size() < offset + signature.size()) return false;
  return std::memcmp(data.data() + offset, signature.data(), signature.size()) == 0;
}

bool starts_with(Bytes data, std::string_view signature) {
  return starts_with_at(data, 0, signature);
}

using namespace std::string_view_literals;

}  // namespace

ImageFormat sniff_format(Bytes data) {
  if (starts_with(data, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::Png;
  if (starts_with(data, "\xff\xd8\xff"sv)) return ImageFormat::Jpeg;
  if (starts_with(data, "GIF89a"sv) || starts_with(data, "GIF87a"sv)) return ImageFormat::Gif;
  // Bytes 4 to 7 hold the RIFF length, which differs per file, so they are skipped. Other RIFF
  // content, such as WAV, falls through to the later tests.
  if (starts_with(data, "RIFF"sv) && starts_with_at(data, 8, "WEBP"sv)) return ImageFormat::WebP;
  // The sv suffix keeps the zero bytes. As a plain C string this signature would shrink to "MM",
  // and the Ico one below to an empty text that matches everything.
  if (starts_with(data, "MM\x00\x2a"sv) || starts_with(data, "II\x2a\x00"sv)) {
    return ImageFormat::Tiff;
  }
  if (starts_with(data, "DDS "sv)) return ImageFormat::Dds;
  if (starts_with(data, "BM"sv)) return ImageFormat::Bmp;
  if (starts_with(data, "\x00\x00\x01\x00"sv)) return ImageFormat::Ico;
  if (starts_with(data, "#?RADIANCE"sv)) return ImageFormat::Hdr;
  // An ISO media file opens with a big-endian 32-bit box size; two leading zeros limit that box to
  // under 65536 bytes.
  if (data.size() >= 12 && data[0] == 0 && data[1] == 0 && starts_with_at(data, 4, "ftypavif"sv)) {
    return ImageFormat::Avif;
  }
  if (starts_with(data, "\x76\x2f\x31\x01"sv)) return ImageFormat::OpenExr;
  if (starts_with(data, "qoif"sv)) return ImageFormat::Qoi;
  if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7') {
    return ImageFormat::Pnm;
  }
  if (starts_with(data, "farbfeld"sv)) return ImageFormat::Farbfeld;
  return ImageFormat::Unknown;
}

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "Png";
    case ImageFormat::Jpeg:
      return "Jpeg";
    case ImageFormat::Gif:
      return "Gif";
    case ImageFormat::WebP:
      return "WebP";
    case ImageFormat::Tiff:
      return "Tiff";
    case ImageFormat::Dds:
      return "Dds";
    case ImageFormat::Bmp:
      return "Bmp";
    case ImageFormat::Ico:
      return "Ico";
    case ImageFormat::Hdr:
      return "Hdr";
    case ImageFormat::Avif:
      return "Avif";
    case ImageFormat::OpenExr:
      return "OpenExr";
    case ImageFormat::Qoi:
      return "Qoi";
    case ImageFormat::Pnm:
      return "Pnm";
    case ImageFormat::Farbfeld:
      return "Farbfeld";
    case ImageFormat::Unknown:
      break;
  }
  return "Unknown";
}

bool is_decodable(ImageFormat format) {
  return format == ImageFormat::Png || format == ImageFormat::Jpeg || format == ImageFormat::Gif ||
         format == ImageFormat::WebP || format == ImageFormat::Bmp;
}

std::string_view full_extension_for(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "png";
    case ImageFormat::Gif:
      return "gif";
    case ImageFormat::WebP:
      return "webp";
    case ImageFormat::Bmp:
      return "bmp";
    case ImageFormat::Avif:
      return "avif";
    default:
      return "jpg";
  }
}

// Not the same set as is_decodable: AVIF is kept without being decodable, while JPEG and BMP are
// decodable but not kept.
bool is_kept_format(ImageFormat format) {
  return format == ImageFormat::Png || format == ImageFormat::Gif || format == ImageFormat::WebP ||
         format == ImageFormat::Avif;
}

}  // namespace varnik::image_cache
