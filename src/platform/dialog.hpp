#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
};

struct SaveDialogOptions {
  std::string title;
  std::string default_name;
  std::optional<std::filesystem::path> default_folder;
  std::vector<FileFilter> filters;
};

// System dialogs. Called on the main thread; none (no value) when the user cancels.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Result<std::optional<std::filesystem::path>> save_file(
      const SaveDialogOptions& options) = 0;
};

}  // namespace varnik::platform
