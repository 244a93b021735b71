#include "platform/web_storage_move.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "log/log.hpp"

namespace varnik::platform {
namespace {

namespace fs = std::filesystem;

// The old data once its copy is in the new place (after a move across file systems), renamed
// in its folder: no one's any more. The name goes with the data itself, so a `data` folder
// made again beside it later (by a version before the move) is never taken for it.
constexpr const char* kMovedData = "moved-data";

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// `path` as the file system names it: links resolved, "." and ".." gone, a part that does not
// exist yet kept as written. None when that cannot be told.
std::optional<fs::path> real_path(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  real = real.lexically_normal();
  if (!real.has_filename() && real.has_parent_path()) real = real.parent_path();
  return real;
}

bool lies_within(const fs::path& inner, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Whether the two are one folder or one lies inside the other; also when either cannot be
// resolved, so that a doubt never lets a folder go.
bool overlap(const fs::path& a, const fs::path& b) {
  const std::optional<fs::path> real_a = real_path(a);
  const std::optional<fs::path> real_b = real_path(b);
  if (!real_a || !real_b) return true;
  return lies_within(*real_a, *real_b) || lies_within(*real_b, *real_a);
}

bool in_use(const fs::path& path, const WebStorageDirs& used) {
  return overlap(path, used.data) || overlap(path, used.cache);
}

// Flushes the file system that holds `folder` (its entries with it).
std::error_code flush(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const int synced = ::syncfs(fd);
  const std::error_code error = synced == 0 ? std::error_code() : last_error();
  ::close(fd);
  return error;
}

// Renames `from` to `to`; across file systems, copies it whole (flushed to disk) under a
// passing name and renames that, leaving the original for the caller to remove.
std::error_code move_folder(const fs::path& from, const fs::path& to, const WebStorageDirs& used) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) return error;
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return last_error();
  const fs::path partial = to.string() + ".partial";
  if (in_use(partial, used)) return std::make_error_code(std::errc::file_exists);
  // What a copy cut short (a full disk, a killed program) left.
  fs::remove_all(partial, error);
  if (error) return error;
  fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (!error) error = flush(partial);
  if (!error) fs::rename(partial, to, error);
  if (!error) error = flush(to.parent_path());
  if (error) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
  }
  return error;
}

// Removes `path` (links in it are removed, never followed) unless the web views use it; false
// when it is still there.
bool remove_unused(const fs::path& path, const WebStorageDirs& used) {
  if (!entry_exists(path)) return true;
  if (in_use(path, used)) {
    log::info(log::kShell, "旧网页数据在用，保留", {{"path", path.string()}});
    return false;
  }
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) return true;
  log::error(log::kShell, "旧网页数据删除失败",
             {{"path", path.string()}, {"error", error.message()}});
  return false;
}

// Removes what is left of the old folder, `first` before the rest, and keeps whatever the web
// views use.
void remove_old(const fs::path& old_root, const fs::path& first, const WebStorageDirs& used) {
  if (remove_unused(first, used)) (void)remove_unused(old_root, used);
}

WebStorageDirs keep_old_place(const fs::path& old_data, const WebStorageDirs& dirs) {
  log::info(log::kShell, "网页数据沿用旧位置", {{"path", old_data.string()}});
  return WebStorageDirs{old_data, dirs.cache};
}

}  // namespace

WebStorageDirs move_old_web_storage(const fs::path& app_data_dir, const WebStorageDirs& dirs) {
  const fs::path old_root = app_data_dir / "webview";
  if (!entry_exists(old_root)) return dirs;
  const fs::path old_data = old_root / "data";
  const fs::path moved_data = old_root / kMovedData;
  std::error_code error;
  const fs::file_type old_data_type = fs::status(old_data, error).type();
  if (old_data_type == fs::file_type::none) {
    // Whether the old data is there cannot be told: nothing goes.
    log::error(log::kShell, "旧网页数据无法查看，保留",
               {{"path", old_data.string()}, {"error", error.message()}});
    return dirs;
  }
  if (old_data_type != fs::file_type::directory) {
    remove_old(old_root, old_data, dirs);
    return dirs;
  }

  // The old layout's data, not moved yet; beside it, maybe, what an earlier move left.
  (void)remove_unused(moved_data, dirs);
  if (entry_exists(dirs.data)) {
    // One folder holds the other (the state and data homes named alike): the old data is
    // still what this user's pages kept.
    if (overlap(old_root, dirs.data)) return keep_old_place(old_data, dirs);
    log::info(log::kShell, "旧网页数据未迁移，保留",
              {{"path", old_data.string()}, {"in_use", dirs.data.string()}});
    return dirs;
  }
  if (overlap(old_data, dirs.data)) return keep_old_place(old_data, dirs);

  if (const std::error_code moved = move_folder(old_data, dirs.data, dirs); moved) {
    log::error(
        log::kShell, "网页数据迁移失败",
        {{"from", old_data.string()}, {"to", dirs.data.string()}, {"error", moved.message()}});
    return keep_old_place(old_data, dirs);
  }
  log::info(log::kShell, "网页数据已迁移",
            {{"from", old_data.string()}, {"to", dirs.data.string()}});
  // Copied across file systems, the original is still there: from here on the new place holds
  // the data, and the next start finds the original by its name should it stay.
  if (entry_exists(old_data)) {
    fs::rename(old_data, moved_data, error);
    if (error) {
      log::error(log::kShell, "旧网页数据删除失败",
                 {{"path", old_data.string()}, {"error", error.message()}});
      return dirs;
    }
  }
  remove_old(old_root, moved_data, dirs);
  return dirs;
}

}  // namespace varnik::platform
