#pragma once

// Names of cache files: the cache name of an image URL (one safe path component of bounded
// length), the thumbnail's extension and path for a full image, fresh UUID names, and paths
// handed back as UTF-8 text.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnik::image_cache {

// Longest cache name; a longer stem is cut and given a short hash of the whole URL, so two
// URLs that share a long prefix never share a file.
inline constexpr std::size_t kMaxCacheNameLength = 96;

// Keeps only ASCII letters, digits, '-' and '_'.
std::string sanitize_file_stem(std::string_view text);

// The stem of the URL's last path segment before any query, sanitised; may be empty.
std::string cache_name_from_url(std::string_view url);

// "png" for "png", "gif", "webp" and "avif" (exact, lower case); "jpg" otherwise.
std::string thumb_extension_for(std::string_view extension);

// The thumbnail path of a full image path: the sibling folder "thumb" when the file lies in a
// folder named "full", the same stem, and the thumbnail extension of its lower-cased extension.
std::string derive_thumb_path(std::string_view full_path);

// A random UUID version 4 in its 36-character lower-case form.
std::string new_uuid_v4();

// A path as UTF-8 text; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);
std::string valid_utf8(std::string_view bytes);

// 16 lower-case hex digits of a 64-bit FNV-1a hash.
std::string short_hash(std::string_view text);

}  // namespace varnik::image_cache
