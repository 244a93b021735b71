/*
 * Spaces out page reloads by remembering recent grants, and picks the reload address by comparing
 * URLs up to the fragment.
 */
#include "platform/page_restore.hpp"

namespace varnik::platform {

bool RestoreBudget::allow(Clock::time_point now) {
  while (!allowed_.empty() && now - allowed_.front() >= kWithin) allowed_.pop_front();
  // Refusals aren't recorded: after grants at 0, 10 and 20 s, 119 s is refused and 120 s passes.
  if (allowed_.size() >= kRestores) return false;
  allowed_.push_back(now);
  return true;
}

std::string restored_page_url(std::string_view start, std::string_view current) {
  const std::string_view document = start.substr(0, start.find('#'));
  // The character after the prefix must be '#', so a longer path that merely begins alike doesn't
  // match.
  if (current.starts_with(document) &&
      (current.size() == document.size() || current[document.size()] == '#')) {
    return std::string(current);
  }
  return std::string(start);
}

}  // namespace varnik::platform
