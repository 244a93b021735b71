#pragma once

// Whole-file reads and writes with the system's error texts ("No such file or directory
// (os error 2)"). Writes go to a temporary file in the same folder, renamed over the target,
// so a crash never leaves a truncated file that later passes as complete.

#include <filesystem>
#include <string>

#include "image_cache/codec.hpp"
#include "runtime/result.hpp"

namespace varnik::image_cache {

// "<system message> (os error <n>)"
std::string os_error_text(int error_number);

Status write_file_atomic(const std::filesystem::path& path, Bytes bytes);
Result<ByteBuffer> read_whole_file(const std::filesystem::path& path);

}  // namespace varnik::image_cache
