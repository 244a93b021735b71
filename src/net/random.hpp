#pragma once

// Random values from the operating system's random source: multipart boundaries and UUID
// version 4 names.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace varnik::net {

// Fills `out` from the kernel's random source.
void random_bytes(std::span<std::uint8_t> out);
std::uint64_t random_u64();

// A fresh UUID version 4 in its 36-character hyphenated lower-case form.
std::string new_uuid_v4();

}  // namespace varnik::net
