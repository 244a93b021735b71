/*
 * Derives thumbnail paths from full image paths and turns path bytes into valid UTF-8. The derived
 * path passes through the same UTF-8 repair as other path text, so the result can differ from the
 * raw bytes on disk when a name is not UTF-8.
 */
#include "image_cache/cache_paths.hpp"

#include <cstdint>

namespace varnik::image_cache {
namespace {

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t cp = 0;
  if (b < 0x80) return 1;
  if ((b & 0xe0) == 0xc0) {
    length = 2, min = 0x80, cp = b & 0x1f;
  } else if ((b & 0xf0) == 0xe0) {
    length = 3, min = 0x800, cp = b & 0x0f;
  } else if ((b & 0xf8) == 0xf0) {
    length = 4, min = 0x10000, cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3f);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence
  // must reach. Surrogates and values above 0x10ffff are refused too.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string thumb_extension_for(std::string_view extension) {
  if (extension == "png" || extension == "gif" || extension == "webp" || extension == "avif") {
    return "png";
  }
  return "jpg";
}

std::string derive_thumb_path(std::string_view full_path) {
  const std::filesystem::path path{std::string(full_path)};
  std::string name = path.filename().string();
  // A name without a dot is kept unchanged.
  if (const auto dot = name.rfind('.'); dot != std::string::npos) {
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = ascii_lower(c);
    name = name.substr(0, dot + 1) + thumb_extension_for(extension);
  }
  std::filesystem::path folder = path.parent_path();
  if (folder.filename() == "full") folder = folder.parent_path() / "thumb";
  return path_text(folder / name);
}

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes, at);
    if (length == 0) {
      out += "\xef\xbf\xbd";
      // Only one byte is skipped, so a valid character right after a broken lead byte survives.
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) {
  return valid_utf8(path.native());
}

}  // namespace varnik::image_cache
