#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// The failure of a dialog that the application's quitting closed, or that opened after it.
inline constexpr std::string_view kDialogQuittingText = "the application is quitting";

// System dialogs. Called on the main thread; none (no value) when the user cancels.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Result<std::optional<std::filesystem::path>> save_file(
      const SaveDialogOptions& options) = 0;
  // The application quits: the dialogs open now close at once and fail with
  // kDialogQuittingText, as do any opened later. Main thread.
  virtual void close_for_quit() {}
};

}  // namespace varnik::platform
