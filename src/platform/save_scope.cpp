/*
 * Keeps the chosen paths as normalised text in a set guarded by a mutex; adding and asking build
 * the same key.
 */
#include "platform/save_scope.hpp"

namespace varnik::platform {

std::string forbidden_path_text(std::string_view path) {
  return "forbidden path: " + std::string(path) +
         " (only a path chosen in the save dialog can be written)";
}

std::string SaveScope::key(const std::filesystem::path& path) {
  // Purely textual: "/a/b/../c" becomes "/a/c" without touching the disk or resolving links.
  return path.lexically_normal().string();
}

void SaveScope::allow(const std::filesystem::path& path) {
  if (!path.is_absolute()) return;
  const std::scoped_lock lock(mutex_);
  chosen_.insert(key(path));
}

bool SaveScope::allows(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return false;
  const std::scoped_lock lock(mutex_);
  return chosen_.contains(key(path));
}

}  // namespace varnik::platform
