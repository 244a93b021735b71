#pragma once

// Names of cached files taken from URLs. Every name is one safe path component: only ASCII
// letters, digits, '-' and '_' (never empty for the video name, never "." or ".."), and at most
// kMaxStemLength characters, so a file name never outgrows the file system's limit.
//
// An image's cache name ends in '-' and a digest of its whole URL, so two images whose URLs
// share a last segment (".../a/1.jpg" and ".../b/1.jpg") never share one cache file. A video's
// name carries the digest only when its stem is too long to keep whole.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnik::net {

inline constexpr std::size_t kMaxStemLength = 96;
// The hexadecimal digits of a URL digest.
inline constexpr std::size_t kUrlDigestLength = 16;

// kUrlDigestLength lower-case hexadecimal digits of a cryptographic hash (BLAKE2b) of `text`:
// the same in every run and build, so a URL keeps finding its cached file.
std::string url_digest(std::string_view text);

// The ASCII letters, digits, '-' and '_' of `text`, in order; every other character dropped.
std::string sanitize_file_stem(std::string_view text);

// The image cache name of a URL: the last path segment before the query, without its last
// extension, sanitized (its head when long), then '-' and url_digest of the whole URL. Empty
// when nothing of the segment is left (a URL ending in '/' or a segment like ".png").
std::string cache_name_from_url(std::string_view url);

// The stem of a cached video's file: as cache_name_from_url, except that a last segment
// without '.' takes the whole URL (query included) as its source; a fresh UUID when nothing
// is left.
std::string video_name_from_url(std::string_view url);

// `stem` when it is short enough, else its head, '-' and url_digest of `source`
// (kMaxStemLength characters in all).
std::string bound_stem(std::string stem, std::string_view source);

}  // namespace varnik::net
