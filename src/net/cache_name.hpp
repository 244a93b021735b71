#pragma once

// Names of cached files taken from URLs. Every name is one safe path component: only ASCII
// letters, digits, '-' and '_' (never empty for the video name, never "." or ".."), and at most
// kMaxStemLength characters, so a file name never outgrows the file system's limit.
//
// An image's cache name ends in '-' and a digest of its whole URL, so two images whose URLs
// share a last segment (".../a/1.jpg" and ".../b/1.jpg") never share one cache file. A video's
// name ends in the same digest, taken of its URL before the query when the last segment has
// an extension: ".../a/clip.mp4" and ".../b/clip.mp4" get two files, ".../clip.mp4?sig=1" and
// ".../clip.mp4?sig=2" one.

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

// The stem of a cached video's file: the sanitized last segment before the query without its
// extension (its head when long), '-' and url_digest of the URL before the query. A last
// segment without '.' takes the whole URL, query included, as both stem and digest source. A
// fresh UUID when nothing is left.
std::string video_name_from_url(std::string_view url);

}  // namespace varnik::net
