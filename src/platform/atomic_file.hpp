#pragma once

// Files that are never seen half-written: the bytes go to a temporary file in the target's
// folder (temporary_file.hpp), which is given its mode, flushed to disk and renamed over the
// target in one step.
// Until then the target (a file already there included) is untouched, and a file that is
// dropped unfinished removes its temporary file.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace varnik::platform {

class AtomicFile {
 public:
  // Opens the temporary file beside `target`. The mode it gets is `mode` when given, else the
  // existing target's mode, else 0644; a target that is there but not a regular file fails.
  static Result<AtomicFile> beside(const std::filesystem::path& target,
                                   std::optional<mode_t> mode = std::nullopt);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Unfinished: closes and removes the temporary file; the target stays as it was.
  ~AtomicFile();

  Status append(std::span<const std::uint8_t> bytes);
  Status append(std::string_view bytes);
  // Bytes appended so far.
  std::uint64_t size() const { return size_; }
  // Sets the mode, flushes, renames the temporary file over the target and flushes the folder.
  // Once it fails or succeeds nothing more can be appended.
  Status commit();

 private:
  AtomicFile(std::filesystem::path target, std::string temp, int fd, mode_t mode);
  void discard();

  std::filesystem::path target_;
  std::string temp_;
  int fd_ = -1;
  mode_t mode_ = 0644;
  std::uint64_t size_ = 0;
  std::uint64_t written_back_ = 0;  // the bytes whose writeback has been started
};

// Writes `bytes` to `target` through an AtomicFile (the mode as AtomicFile::beside). The error
// text names the step that failed.
Status write_file_atomically(const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes,
                             std::optional<mode_t> mode = std::nullopt);

}  // namespace varnik::platform
