#pragma once

// Standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding, no line breaks). Decoding
// is strict: canonical padding, no other character, and the unused low bits of the last symbol
// must be zero. Its errors are the texts the page sees:
//   "Invalid symbol <byte>, offset <offset>."   "Invalid input length: <n>"
//   "Invalid last symbol <byte>, offset <offset>."   "Invalid padding"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace varnik::net {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace varnik::net
