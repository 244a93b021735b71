#pragma once

// The paths the page may write: those the save dialog returned in this process. The dialog
// plug-in adds to it, the fs plug-in asks it.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace varnik::platform {

class SaveScope {
 public:
  // Adds a path the user chose (absolute paths only; others are ignored).
  void allow(const std::filesystem::path& path);
  // True when `path`, taken literally after removing "." and ".." steps, was chosen.
  bool allows(const std::filesystem::path& path) const;

 private:
  static std::string key(const std::filesystem::path& path);
  mutable std::mutex mutex_;
  std::set<std::string> chosen_;
};

}  // namespace varnik::platform
