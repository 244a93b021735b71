#pragma once

// The last step of a self-update: putting the verified artifact in place of the program.
// Only ever handed bytes whose signature has been checked.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "runtime/result.hpp"

namespace varnik::platform {

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual Status install(std::span<const std::uint8_t> artifact) = 0;
};

// The running program's own file, from /proc/self/exe (also after the file was replaced,
// when the link reads "<path> (deleted)").
Result<std::filesystem::path> running_executable();

// Replaces `target` atomically with the artifact, keeping the target's mode.
std::unique_ptr<UpdateInstaller> make_executable_replacer(std::filesystem::path target);

// Replaces the running executable; on systems where that cannot be done, a clear error.
std::unique_ptr<UpdateInstaller> make_running_executable_installer();

}  // namespace varnik::platform
