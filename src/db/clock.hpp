#pragma once

// Wall-clock seconds for the stale-send rule, and its cutoff computed without overflow.

#include <cstdint>

namespace varnik::db {

// Whole seconds since the Unix epoch, the fraction dropped; a clock set before the epoch
// gives 0.
std::int64_t unix_now_seconds();

// now - older_than_sec, held to the signed 64-bit range instead of overflowing: a cutoff
// beyond either end behaves like that end.
std::int64_t stale_cutoff(std::int64_t now, std::int64_t older_than_sec);

}  // namespace varnik::db
