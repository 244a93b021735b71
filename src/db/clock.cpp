#include "db/clock.hpp"

#include <chrono>
#include <limits>

namespace varnik::db {

std::int64_t unix_now_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

std::int64_t stale_cutoff(std::int64_t now, std::int64_t older_than_sec) {
  std::int64_t cutoff = 0;
  if (!__builtin_sub_overflow(now, older_than_sec, &cutoff)) return cutoff;
  // Only a negative age can push the cutoff past the top, only a positive one past the bottom.
  return older_than_sec < 0 ? std::numeric_limits<std::int64_t>::max()
                            : std::numeric_limits<std::int64_t>::min();
}

}  // namespace varnik::db
