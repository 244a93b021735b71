#include "image_cache/eviction.hpp"

#include <sys/stat.h>

#include <system_error>

#include "image_cache/blocking_step.hpp"

namespace varnik::image_cache {
namespace {

namespace fs = std::filesystem;

std::uint64_t saturating_sub(std::uint64_t total, std::uint64_t amount) {
  return amount > total ? 0 : total - amount;
}

// The cache folders as the file system names them, to compare a recorded file's folder with.
struct CacheFolders {
  std::optional<fs::path> full;
  std::optional<fs::path> thumb;

  explicit CacheFolders(const fs::path& images_dir) {
    std::error_code error;
    if (fs::path p = fs::canonical(images_dir / "full", error); !error) full = p;
    if (fs::path p = fs::canonical(images_dir / "thumb", error); !error) thumb = p;
  }

  // A regular file (not a link) lying directly in `full` or `thumb`.
  bool owns(const fs::path& file) const {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::error_code error;
    const fs::path folder = fs::canonical(file.parent_path(), error);
    if (error) return false;
    return (full && folder == *full) || (thumb && folder == *thumb);
  }
};

std::optional<std::uint64_t> file_length(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::vector<std::string> evict_now(const fs::path& images_dir, const std::vector<CachedImage>& rows,
                                   std::uint64_t bound) {
  std::vector<std::string> recorded;
  std::uint64_t total =
      folder_size_now(images_dir / "full") + folder_size_now(images_dir / "thumb");
  if (total <= bound) return recorded;
  const CacheFolders folders(images_dir);
  for (const CachedImage& row : rows) {
    if (total <= bound) break;
    if (row.local_path) {
      const fs::path file(*row.local_path);
      if (folders.owns(file)) {
        if (const auto length = file_length(file)) total = saturating_sub(total, *length);
        std::error_code ignored;
        fs::remove(file, ignored);
      }
      recorded.push_back(*row.local_path);
    }
    if (row.thumb_path) {
      const fs::path file(*row.thumb_path);
      if (folders.owns(file)) {
        if (const auto length = file_length(file)) total = saturating_sub(total, *length);
        std::error_code ignored;
        fs::remove(file, ignored);
      }
    }
  }
  return recorded;
}

}  // namespace

std::uint64_t folder_size_now(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return 0;
  std::uint64_t sum = 0;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    struct stat info {};
    if (::stat(it->path().c_str(), &info) == 0) sum += static_cast<std::uint64_t>(info.st_size);
  }
  return sum;
}

asio::awaitable<std::uint64_t> folder_size(asio::thread_pool& pool, fs::path folder) {
  try {
    co_return co_await runtime::blocking(pool, [&folder] { return folder_size_now(folder); });
  } catch (...) {
    co_return 0;
  }
}

asio::awaitable<std::vector<std::string>> evict_cached_images(asio::thread_pool& pool,
                                                              fs::path images_dir,
                                                              std::vector<CachedImage> rows,
                                                              std::uint64_t bound) {
  try {
    co_return co_await runtime::blocking(
        pool, [&images_dir, &rows, bound] { return evict_now(images_dir, rows, bound); });
  } catch (...) {
    co_return std::vector<std::string>{};
  }
}

}  // namespace varnik::image_cache
