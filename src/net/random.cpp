/*
 * Draws all its values through random_bytes, which either fills the whole span or ends the
 * process, so callers have no error to handle.
 */
#include "net/random.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace varnik::net {

void random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // The call may return fewer bytes than asked, so the loop continues after those already
    // filled.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No random source at all leaves nothing safe to hand out.
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::uint64_t random_u64() {
  std::array<std::uint8_t, 8> bytes{};
  random_bytes(bytes);
  std::uint64_t value = 0;
  // The first byte ends up highest: 01 followed by seven zero bytes gives 2 to the power 56.
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  random_bytes(bytes);
  // For example 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace varnik::net
