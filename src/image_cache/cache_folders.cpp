/*
 * Walks one level of a folder with calls that report errors instead of throwing, and adds up file
 * lengths, in one case unlinking the files on the way.
 */
#include "image_cache/cache_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace varnik::image_cache {

namespace fs = std::filesystem;

std::uint64_t regular_files_size(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return 0;
  std::uint64_t sum = 0;
  // A failed step turns the iterator into the end iterator, so the sum so far is returned.
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      sum += static_cast<std::uint64_t>(info.st_size);
    }
  }
  return sum;
}

std::uint64_t remove_regular_files(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return 0;
  std::uint64_t sum = 0;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    struct stat info {};
    if (::stat(it->path().c_str(), &info) != 0) {
      // A dangling link: not a file.
      continue;
    }
    if (!S_ISREG(info.st_mode)) continue;
    // Counted before the unlink, while the length is still known.
    sum += static_cast<std::uint64_t>(info.st_size);
    ::unlink(it->path().c_str());
  }
  return sum;
}

}  // namespace varnik::image_cache
