#pragma once

// The temporary file a write fills before renaming it over its target. Its name is short and
// its own, ".<8 hex digits>.tmp", whatever the target is called: a target whose name is near
// the file system's limit (255 bytes, some 83 Chinese characters) can still be written.

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace varnik::platform {

struct TemporaryFile {
  std::filesystem::path path;
  int fd = -1;            // open for writing, close-on-exec; -1 when none was made
  std::error_code error;  // why none was made
};

// Creates a new temporary file in `target`'s folder, with `mode` less the umask; never one
// that is there already.
TemporaryFile create_temporary_beside(const std::filesystem::path& target, mode_t mode);

// Whether a file name has the form of create_temporary_beside's names.
bool is_temporary_file_name(std::string_view name);

}  // namespace varnik::platform
