#pragma once

// A window whose page lost its web process (it crashed, or was ended for using too much memory)
// loads the page again: how often it may, and at which address. A page that dies again at once
// would otherwise be loaded again and again, each load costing a new web process.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace varnik::platform {

class RestoreBudget {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kRestores = 3;
  static constexpr std::chrono::seconds kWithin{120};

  // Whether the page may be loaded again at `now`: true (and counted) while fewer than
  // kRestores were allowed in the kWithin before it.
  bool allow(Clock::time_point now);

 private:
  std::deque<Clock::time_point> allowed_;
};

// The address a lost page loads again at: the address it showed, when that is the window's own
// page (`start`, the address its first load went to) with the route its fragment holds now;
// else `start` (the app's scheme serves no other address a page's history may have moved to).
std::string restored_page_url(std::string_view start, std::string_view current);

}  // namespace varnik::platform
