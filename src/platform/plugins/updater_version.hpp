#pragma once

// Release versions as the update server writes them: "1.2.3", optionally with a leading "v",
// a pre-release ("1.2.3-beta.2") and build metadata ("+abc", ignored). Ordered by semantic
// versioning's precedence: a pre-release comes before its release.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::platform {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
};

Result<ReleaseVersion> parse_release_version(std::string_view text);

std::strong_ordering compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);

// True when `offered` is a later version than `running`.
Result<bool> is_newer_version(std::string_view offered, std::string_view running);

}  // namespace varnik::platform
