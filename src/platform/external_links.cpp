/*
 * Decides from the text of an address alone, without resolving it, whether it counts as external.
 */
#include "platform/external_links.hpp"

#include <array>
#include <cctype>

namespace varnik::platform {

namespace {

bool starts_with_no_case(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_external_link(std::string_view uri) noexcept {
  constexpr std::array<std::string_view, 3> kSchemes{"https://", "http://", "ftp://"};
  for (const std::string_view scheme : kSchemes) {
    if (!starts_with_no_case(uri, scheme)) continue;
    const std::string_view rest = uri.substr(scheme.size());
    if (rest.empty() || rest.front() == '/') return false;  // no host
    // Scans the whole address, so a blank late in the path also refuses it.
    for (const char c : uri) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte == 0x7f) return false;  // blanks and control characters
    }
    return true;
  }
  return false;
}

}  // namespace varnik::platform
