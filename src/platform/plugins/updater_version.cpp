/*
 * Parses release versions and orders them. parse_release_version strips the optional parts from
 * the outside in, then requires three numbers, and brings numeric pre-release identifiers to a
 * form without leading zeros. compare_versions relies on that form, and is_newer_version joins the
 * two, passing on the error of whichever text does not parse.
 */
#include "platform/plugins/updater_version.hpp"

#include <algorithm>
#include <charconv>

namespace varnik::platform {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number too large for 64 bits is refused: 18446744073709551616 makes from_chars report out of
// range.
bool read_number(std::string_view s, std::uint64_t& out) {
  if (!all_digits(s)) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty piece.
// This lets the parser notice stray dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Working on the digits as text means a number of any length compares without overflow: "10" is
// above "9" because it is longer.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Numeric identifiers compare by value: by length first (no leading zeros), then digits.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens, so "beta.2" comes before
  // "beta.x".
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  const std::string_view original = text;
  auto invalid = [&] { return fail("invalid version \"" + std::string(original) + "\""); };
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  // Build metadata must go before the search for a dash, since it may contain one: "1.2.3+a-b"
  // would otherwise seem to have the pre-release "b".
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    text = text.substr(0, plus);
  }
  ReleaseVersion version;
  // Only the first dash separates; later ones belong to an identifier, so "1.2.3-rc-1" has the
  // single identifier "rc-1".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      if (id.empty()) return invalid();
      if (!std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-';
          })) {
        return invalid();
      }
      version.pre_release.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const std::vector<std::string_view> core = split(text, '.');
  if (core.size() != 3 || !read_number(core[0], version.major) ||
      !read_number(core[1], version.minor) || !read_number(core[2], version.patch)) {
    return invalid();
  }
  for (std::string& id : version.pre_release) {
    // "007" becomes "7", as comparing by length requires. For "000" no other digit is found, so
    // the erase empties the string and the next line restores "0".
    if (all_digits(id) && id.size() > 1 && id.front() == '0')
      id.erase(0, id.find_first_not_of('0'));
    if (id.empty()) id = "0";
  }
  return version;
}

std::strong_ordering compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release outranks its pre-releases.
    return b.pre_release.size() == a.pre_release.size() ? std::strong_ordering::equal
           : a.pre_release.empty()                      ? std::strong_ordering::greater
                                                        : std::strong_ordering::less;
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // All shared identifiers are equal here, so the longer list ranks higher: "beta" comes before
  // "beta.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

Result<bool> is_newer_version(std::string_view offered, std::string_view running) {
  Result<ReleaseVersion> a = parse_release_version(offered);
  if (!a) return a.take_error();
  Result<ReleaseVersion> b = parse_release_version(running);
  if (!b) return b.take_error();
  return compare_versions(*a, *b) == std::strong_ordering::greater;
}

}  // namespace varnik::platform
