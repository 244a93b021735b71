#pragma once

// Names of cached files taken from URLs. Every name is one safe path component: only ASCII
// letters, digits, '-' and '_' (never empty for the video name, never "." or ".."), and at most
// kMaxStemLength characters: a longer stem keeps its head and ends in '-' and a short hash of
// the text it was taken from, so long names stay distinct and a file name never outgrows the
// file system's limit.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnik::net {

inline constexpr std::size_t kMaxStemLength = 96;

// The ASCII letters, digits, '-' and '_' of `text`, in order; every other character dropped.
std::string sanitize_file_stem(std::string_view text);

// The image cache name of a URL: the last path segment before the query, without its last
// extension, sanitized. May be empty (a URL ending in '/' or a segment like ".png").
std::string cache_name_from_url(std::string_view url);

// The stem of a cached video's file: as cache_name_from_url, except that a last segment
// without '.' takes the whole URL (query included) as its source; a fresh UUID when nothing
// is left.
std::string video_name_from_url(std::string_view url);

// `stem` when it is short enough, else its head, '-' and 16 hexadecimal digits of a hash of
// `source` (kMaxStemLength characters in all).
std::string bound_stem(std::string stem, std::string_view source);

}  // namespace varnik::net
