#pragma once

// The file half of the image cache's eviction: measures the images folder's `full` and
// `thumb`, and removes the files of the oldest cached images until the total is back at or
// under the bound. Only regular files lying directly in this user's `full` and `thumb` are
// ever removed: recorded paths can come from the page.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/asio.hpp"

namespace varnik::image_cache {

inline constexpr std::uint64_t MAX_IMAGE_CACHE_BYTES = 524'288'000;

// A write's temporary file this old belongs to a write that never finished (the program was
// killed): no write of one cached file takes this long.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// One cached image as the store lists it, oldest first.
struct CachedImage {
  std::optional<std::string> local_path;
  std::optional<std::string> thumb_path;
};

// The sum of the lengths of the folder's entries, one level deep, but the temporary files of
// writes (file_io.hpp); 0 for a folder that cannot be listed; entries whose metadata cannot be
// read are skipped. Runs on the blocking pool.
asio::awaitable<std::uint64_t> folder_size(asio::thread_pool& pool, std::filesystem::path folder);
std::uint64_t folder_size_now(const std::filesystem::path& folder);

// Removes the stale temporary files of `full` and `thumb` (kStaleTemporaryAge), then files row
// by row while the measured total exceeds `bound`; gives the full-image paths of the visited
// rows (one per row that has one, duplicates kept). Never fails.
asio::awaitable<std::vector<std::string>> evict_cached_images(
    asio::thread_pool& pool, std::filesystem::path images_dir, std::vector<CachedImage> rows,
    std::uint64_t bound = MAX_IMAGE_CACHE_BYTES);

// Removes the stale temporary files (kStaleTemporaryAge) lying directly in each folder: the
// media folders that eviction does not measure (avatars, videos). Runs on the blocking pool;
// never fails.
asio::awaitable<void> remove_stale_temporary_files(asio::thread_pool& pool,
                                                   std::vector<std::filesystem::path> folders);

}  // namespace varnik::image_cache
