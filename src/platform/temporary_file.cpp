/*
 * Creates a freshly named file beside a target, redrawing the random name while it is taken, and
 * recognises such names later by their form alone.
 */
#include "platform/temporary_file.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include <fmt/format.h>

namespace varnik::platform {
namespace {

constexpr std::string_view kSuffix = ".tmp";
// Must equal the width in the `{:08x}` format below, or created names are no longer recognised.
constexpr std::size_t kHexDigits = 8;
// Names taken by other files before one is free: far past what chance gives.
constexpr int kAttempts = 100;

}  // namespace

TemporaryFile create_temporary_beside(const std::filesystem::path& target, mode_t mode) {
  std::random_device random;
  TemporaryFile file;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    file.path = target.parent_path() / fmt::format(".{:08x}{}", random(), kSuffix);
    file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file.fd >= 0) return file;
    if (errno != EEXIST) break;
  }
  // Still the errno of the last open, read before other calls can change it; EEXIST when every
  // attempt met a taken name.
  file.error = std::error_code(errno, std::generic_category());
  file.path.clear();
  return file;
}

bool is_temporary_file_name(std::string_view name) {
  // 1 + 8 + 4 = 13 characters; an empty name stops here, before front() needs a character.
  if (name.size() != 1 + kHexDigits + kSuffix.size()) return false;
  if (name.front() != '.' || !name.ends_with(kSuffix)) return false;
  const std::string_view hex = name.substr(1, kHexDigits);
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace varnik::platform
