#include "platform/web_storage_move.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "log/log.hpp"

namespace varnik::platform {
namespace {

namespace fs = std::filesystem;

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Renames `from` to `to`; across file systems, copies and then removes the original.
std::error_code move_folder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (error) return error;
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return std::error_code(errno, std::generic_category());
  const fs::path partial = to.string() + ".partial";
  fs::remove_all(partial, error);
  fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (!error) fs::rename(partial, to, error);
  if (error) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
  }
  return error;
}

}  // namespace

void move_old_web_storage(const fs::path& app_data_dir, const WebStorageDirs& dirs) {
  const fs::path old_root = app_data_dir / "webview";
  if (!entry_exists(old_root)) return;
  const fs::path old_data = old_root / "data";
  std::error_code error;
  if (!entry_exists(dirs.data) && fs::is_directory(old_data, error)) {
    if (const std::error_code moved = move_folder(old_data, dirs.data); moved) {
      log::error(
          log::kShell, "网页数据迁移失败",
          {{"from", old_data.string()}, {"to", dirs.data.string()}, {"error", moved.message()}});
      return;
    }
    log::info(log::kShell, "网页数据已迁移",
              {{"from", old_data.string()}, {"to", dirs.data.string()}});
  }
  fs::remove_all(old_root, error);
  if (error) {
    log::error(log::kShell, "旧网页数据删除失败",
               {{"path", old_root.string()}, {"error", error.message()}});
  }
}

}  // namespace varnik::platform
