/*
 * Holds the decisions behind the two exports, without network or dialog calls: turning bytes into
 * a clipboard picture of bounded size, and choosing the name of a saved file. For saving,
 * suggested_extension guesses from the URL before anything is downloaded, save_dialog_options
 * offers that guess, and decide_save_path later weighs it against what sniff_save_extension finds
 * in the bytes.
 */
#include "image_cache/image_export.hpp"

#include <cstring>

#include "image_cache/cache_paths.hpp"

namespace varnik::image_cache {
namespace {

// Changes A to Z only, independent of the locale; bytes of multi-byte characters pass through
// unchanged.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool starts_with(Bytes data, std::string_view signature, std::size_t offset = 0) {
  // The length is tested first, so memcmp never reads beyond short or empty data.
  return data.size() >= offset + signature.size() &&
         std::memcmp(data.data() + offset, signature.data(), signature.size()) == 0;
}

// The extension of a query value: after the last '.' of its last component ('/' and '\'
// both separate); none when there is no dot or the only dot starts the component.
std::optional<std::string> value_extension(std::string_view value) {
  // "a/b.PNG" gives "PNG" with its case kept, while ".png" gives none.
  const auto separator = value.find_last_of("/\\");
  const std::string_view component =
      separator == std::string_view::npos ? value : value.substr(separator + 1);
  const auto dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(component.substr(dot + 1));
}

}  // namespace

Result<platform::RgbaImage> prepare_clipboard_image(Bytes data) {
  Result<Image> decoded = decode_image(data);
  if (!decoded) return decoded.take_error();
  Result<platform::RgbaImage> rgba = to_rgba8(*decoded);
  if (!rgba) return rgba;
  const Size source{rgba->width, rgba->height};
  // box_shrink cannot enlarge, so this size must not exceed the source on either side. A picture
  // that already fits is returned without resampling.
  const Size target = fit_within(source, CLIPBOARD_MAX_SIDE);
  if (target == source) return rgba;
  return box_shrink(*rgba, target.width, target.height);
}

std::string unsupported_url_text(std::string_view url) {
  std::size_t cut = std::min<std::size_t>(url.size(), 32);
  // Steps back from UTF-8 continuation bytes so the cut does not split a character: with 31 ASCII
  // bytes before a three-byte character, byte 32 is a continuation, so the cut moves to 31 and the
  // whole character is dropped.
  while (cut > 0 && cut < url.size() && (static_cast<unsigned char>(url[cut]) & 0xc0) == 0x80) {
    --cut;
  }
  return "unsupported url: " + std::string(url.substr(0, cut));
}

std::string suggested_extension(std::string_view url) {
  const auto question = url.find('?');
  if (question != std::string_view::npos) {
    std::string_view query = url.substr(question + 1);
    // The query ends at a second '?', if there is one.
    query = query.substr(0, query.find('?'));
    while (true) {
      const auto amp = query.find('&');
      const std::string_view piece = query.substr(0, amp);
      const auto equals = piece.find('=');
      if (equals != std::string_view::npos && piece.substr(0, equals) == "filename") {
        // A filename without an extension does not end the search; later parameters are still
        // tried. "?x=1&filename=A.JPG" gives "jpg".
        if (auto extension = value_extension(piece.substr(equals + 1))) {
          return ascii_lower(*extension);
        }
      }
      if (amp == std::string_view::npos) break;
      query = query.substr(amp + 1);
    }
  }
  return "png";
}

std::optional<std::string> sniff_save_extension(Bytes data) {
  if (starts_with(data, "GIF87a") || starts_with(data, "GIF89a")) return "gif";
  if (starts_with(data, "\x89PNG\r\n\x1a\n")) return "png";
  if (starts_with(data, "\xff\xd8\xff")) return "jpg";
  // The four bytes between "RIFF" and "WEBP" hold a length that varies by file, so they are not
  // compared.
  if (data.size() >= 12 && starts_with(data, "RIFF") && starts_with(data, "WEBP", 8)) return "webp";
  if (starts_with(data, "BM")) return "bmp";
  return std::nullopt;
}

platform::SaveDialogOptions save_dialog_options(const std::string& suggested) {
  platform::SaveDialogOptions options;
  options.default_name = "image." + suggested;
  options.filters.push_back(
      platform::FileFilter{"图片", {"png", "jpg", "jpeg", "webp", "gif", "bmp", "avif"}});
  return options;
}

std::filesystem::path decide_save_path(const std::filesystem::path& chosen,
                                       const std::string& suggested,
                                       const std::optional<std::string>& sniffed) {
  // Unrecognised data, AVIF included, keeps the chosen path.
  if (!sniffed) return chosen;
  std::string extension = chosen.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (valid_utf8(extension) != extension) extension.clear();
  extension = ascii_lower(extension);
  // Corrects only an extension that still equals the suggestion. With "png" suggested and JPEG
  // data, image.PNG becomes image.jpg, while image.webp or a name without an extension stays as
  // the user gave it.
  if (extension != *sniffed && extension == suggested) {
    std::filesystem::path replaced = chosen;
    replaced.replace_extension(*sniffed);
    return replaced;
  }
  return chosen;
}

}  // namespace varnik::image_cache
