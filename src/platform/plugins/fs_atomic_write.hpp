#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "runtime/result.hpp"

namespace varnik::platform {

// Writes `bytes` to `target` so that the target is never seen half-written: a temporary file
// in the same folder is written, given its mode, flushed to disk and renamed over the target.
// The mode is `mode` when given, else the existing target's mode, else 0644. The error text
// names the step that failed.
Status write_file_atomically(const std::filesystem::path& target,
                             std::span<const std::uint8_t> bytes,
                             std::optional<mode_t> mode = std::nullopt);

}  // namespace varnik::platform
