#pragma once

// Whole-file reads and writes with the system's error texts ("No such file or directory
// (os error 2)"). Writes go to a temporary file in the same folder, synced and renamed over the
// target, so neither a crash nor a power loss leaves a truncated file that later passes as
// complete.

#include <filesystem>
#include <string>
#include <string_view>

#include "image_cache/codec.hpp"
#include "runtime/result.hpp"

namespace varnik::image_cache {

// "<system message> (os error <n>)"
std::string os_error_text(int error_number);

// Written whole to a temporary file beside `path` (platform/temporary_file.hpp), synced, then
// renamed over it.
Status write_file_atomic(const std::filesystem::path& path, Bytes bytes);

// Whether a file name is one of write_file_atomic's temporary names, or of the form they had
// before (".<name>.<8 hex digits>.tmp").
bool is_temporary_name(std::string_view name);

// Removes the temporary files in `folder` last written before `older_than`: those of writes
// that a killed or crashed program never finished. Answers how many went.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::filesystem::file_time_type older_than);

Result<ByteBuffer> read_whole_file(const std::filesystem::path& path);

}  // namespace varnik::image_cache
