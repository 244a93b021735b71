#pragma once

// Sizing and emptying the user's media folders for the front end: the regular files lying
// directly in a folder (one level; subfolders, and so the cached image pairs in `full` and
// `thumb`, are left alone). Plain blocking calls; nothing here fails.

#include <cstdint>
#include <filesystem>

namespace varnik::image_cache {

// The lengths of the folder's regular files (symbolic links are not followed); 0 when the
// folder cannot be listed.
std::uint64_t regular_files_size(const std::filesystem::path& folder);

// Removes the folder's files (a link to a file counts as one and is removed itself) and
// answers the lengths it counted; a file that fails to be removed is still counted.
std::uint64_t remove_regular_files(const std::filesystem::path& folder);

}  // namespace varnik::image_cache
