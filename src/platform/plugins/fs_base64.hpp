#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::platform {

// Standard base64 (with padding) to bytes; whitespace between groups is skipped.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace varnik::platform
