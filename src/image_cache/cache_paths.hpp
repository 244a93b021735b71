#pragma once

// Paths of cache files beside the URL names of net/cache_name.hpp: the thumbnail's extension
// and path for a full image, and paths handed back as UTF-8 text.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnik::image_cache {

// "png" for "png", "gif", "webp" and "avif" (exact, lower case); "jpg" otherwise.
std::string thumb_extension_for(std::string_view extension);

// The thumbnail path of a full image path: the sibling folder "thumb" when the file lies in a
// folder named "full", the same stem, and the thumbnail extension of its lower-cased extension.
std::string derive_thumb_path(std::string_view full_path);

// A path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);
std::string valid_utf8(std::string_view bytes);

}  // namespace varnik::image_cache
