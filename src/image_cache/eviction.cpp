/*
 * Measures the two cache folders and deletes recorded files, oldest first, until their total fits
 * the bound. evict_now clears stale temporary files, sums both folders and walks the rows; each
 * deletion goes through remove_owned, which asks CacheFolders whether the path is a regular file
 * directly in one of the folders, and how long it is. The running total is reduced by these
 * lengths, not measured again. The public coroutines run this work through runtime::blocking and
 * answer an exception with an empty result.
 */
#include "image_cache/eviction.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <system_error>

#include "image_cache/blocking_step.hpp"
#include "image_cache/file_io.hpp"

namespace varnik::image_cache {
namespace {

namespace fs = std::filesystem;

// Stops at zero: a file that grew after the folders were summed can be longer than what is left of
// the total, and an unsigned wrap would send the loop on through all remaining rows.
std::uint64_t saturating_sub(std::uint64_t total, std::uint64_t amount) {
  return amount > total ? 0 : total - amount;
}

// The cache folders as the file system names them, to compare a recorded file's folder with.
class CacheFolders {
 public:
  explicit CacheFolders(const fs::path& images_dir) {
    std::error_code error;
    if (fs::path p = fs::canonical(images_dir / "full", error); !error) full_ = p;
    if (fs::path p = fs::canonical(images_dir / "thumb", error); !error) thumb_ = p;
  }

  // The length of a regular file (not a link) lying directly in `full` or `thumb`; none for
  // anything else, a missing file included.
  std::optional<std::uint64_t> owned_length(const fs::path& file) {
    // lstat looks at the link itself, so a link placed in a cache folder is refused instead of
    // passing as its target.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (!is_cache_folder(file.parent_path())) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  // Recorded paths name few folders: each is resolved once.
  bool is_cache_folder(const fs::path& folder) {
    const auto known = resolved_.find(folder.native());
    if (known != resolved_.end()) return known->second;
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    // Both sides are canonical, so `..` parts and links in a recorded folder are resolved before
    // the comparison. A subfolder such as full/x does not match, and a folder that cannot be
    // resolved is remembered as not owned.
    const bool owned = !error && ((full_ && real == *full_) || (thumb_ && real == *thumb_));
    resolved_.emplace(folder.native(), owned);
    return owned;
  }

  std::optional<fs::path> full_;
  std::optional<fs::path> thumb_;
  std::map<std::string, bool, std::less<>> resolved_;
};

// Removes a file of the cache and answers its length; 0 for anything that is not one.
std::uint64_t remove_owned(CacheFolders& folders, const fs::path& file) {
  const auto length = folders.owned_length(file);
  if (!length) return 0;
  ::unlink(file.c_str());  // a failure is passed over
  return *length;
}

std::vector<std::string> evict_now(const fs::path& images_dir, const std::vector<CachedImage>& rows,
                                   std::uint64_t bound) {
  const auto stale = fs::file_time_type::clock::now() - kStaleTemporaryAge;
  (void)remove_stale_temporaries(images_dir / "full", stale);
  (void)remove_stale_temporaries(images_dir / "thumb", stale);
  std::vector<std::string> recorded;
  std::uint64_t total =
      folder_size_now(images_dir / "full") + folder_size_now(images_dir / "thumb");
  if (total <= bound) return recorded;
  CacheFolders folders(images_dir);
  for (const CachedImage& row : rows) {
    // Checked between rows, so an image's full file and thumbnail go together. With a bound of 100
    // and a total of 130, a row of 20 + 5 leaves 105, the next of 10 + 2 leaves 93, and the third
    // is not touched.
    if (total <= bound) break;
    if (row.local_path) {
      total = saturating_sub(total, remove_owned(folders, fs::path(*row.local_path)));
      // Recorded even when remove_owned refused the path or found no file: the answer lists
      // visited rows, not deleted files.
      recorded.push_back(*row.local_path);
    }
    if (row.thumb_path) {
      total = saturating_sub(total, remove_owned(folders, fs::path(*row.thumb_path)));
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
    if (is_temporary_name(it->path().filename().string())) continue;  // not (yet) cached
    struct stat info {};
    if (::stat(it->path().c_str(), &info) == 0) sum += static_cast<std::uint64_t>(info.st_size);
  }
  return sum;
}

asio::awaitable<std::uint64_t> folder_size(asio::thread_pool& pool, fs::path folder) {
  try {
    // The parameter lives in the coroutine frame until the wait ends, so the lambda may hold a
    // reference to it.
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

asio::awaitable<void> remove_stale_temporary_files(asio::thread_pool& pool,
                                                   std::vector<fs::path> folders) {
  try {
    co_await runtime::blocking(pool, [&folders] {
      const auto stale = fs::file_time_type::clock::now() - kStaleTemporaryAge;
      for (const fs::path& folder : folders) (void)remove_stale_temporaries(folder, stale);
      return true;
    });
  } catch (...) {
    // nothing removed
  }
}

}  // namespace varnik::image_cache
