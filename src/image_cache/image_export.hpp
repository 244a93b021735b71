#pragma once

// The pieces of the image export: the clipboard image (decoded, box-shrunk to fit 1280 x 1280,
// 8-bit RGBA), and for save-as the suggested extension, the sniffed kind of a download and
// the file path finally written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image_cache/codec.hpp"
#include "image_cache/image_work.hpp"
#include "platform/dialog.hpp"

namespace varnik::image_cache {

inline constexpr std::uint32_t CLIPBOARD_MAX_SIDE = 1280;

// The image as the clipboard takes it; failures are the codec's texts.
Result<platform::RgbaImage> prepare_clipboard_image(Bytes data);

// "unsupported url: " and the first 32 bytes of `url`, cut back to a character boundary.
std::string unsupported_url_text(std::string_view url);

// The lower-cased extension of the first `filename` query value that has one, else "png".
std::string suggested_extension(std::string_view url);

// "gif", "png", "jpg", "webp" or "bmp" by the leading bytes; none for anything else.
std::optional<std::string> sniff_save_extension(Bytes data);

// The save dialog's settings for a suggested extension.
platform::SaveDialogOptions save_dialog_options(const std::string& suggested);

// The path to write: the chosen one, with its extension replaced by the sniffed one when the
// user kept the suggested extension and the content is of another kind.
std::filesystem::path decide_save_path(const std::filesystem::path& chosen,
                                       const std::string& suggested,
                                       const std::optional<std::string>& sniffed);

}  // namespace varnik::image_cache
