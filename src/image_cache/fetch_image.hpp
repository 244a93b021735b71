#pragma once

// Brings an image URL into the image cache: a pair already stored under the URL's cache name
// is reused; otherwise the image is downloaded with up to three attempts (1 s and 3 s apart,
// 30 s for each whole request) and stored as a pair.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "image_cache/media_io.hpp"
#include "image_cache/store_image.hpp"

namespace varnik::image_cache {

inline constexpr int DOWNLOAD_ATTEMPTS = 3;
inline constexpr std::chrono::seconds DOWNLOAD_TIMEOUT{30};
inline constexpr std::chrono::seconds RETRY_WAITS[] = {std::chrono::seconds(1),
                                                       std::chrono::seconds(3)};

// Failures: "Failed to download image: <url>" for the download (the retries and status texts
// stay beneath it), else the store's own error ("Failed to decode image", ...).
asio::awaitable<Result<ImagePaths>> fetch_image_to_cache(const MediaIo& io,
                                                         std::filesystem::path images_dir,
                                                         std::string url,
                                                         std::optional<std::string> token);

// The reuse lookup alone: the first extension whose full file and thumbnail both exist.
std::optional<ImagePaths> find_cached_pair(const std::filesystem::path& images_dir,
                                           const std::string& cache_name);

}  // namespace varnik::image_cache
