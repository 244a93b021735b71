#pragma once

// The paths the page may write: those the save dialog returned in this process. The dialog
// plug-in adds to it; the fs plug-in and the file download ask it. The program registers it as
// a shared state under kSaveScopeKey.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace varnik::platform {

inline constexpr char kSaveScopeKey[] = "save_scope";

// The refusal of a path the save dialog did not return.
std::string forbidden_path_text(std::string_view path);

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
