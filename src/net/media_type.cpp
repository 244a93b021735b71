/*
 * Reads a media type in one pass from left to right: a single index moves over the text, and the
 * first character that does not fit ends the parse with no value, so a caller never gets a
 * half-read type. Type, subtype and parameter names are lowered during the parse, so a lookup has
 * to lower just the name it is given. Parameter values keep their case.
 */
#include "net/media_type.hpp"

#include <algorithm>
#include <cctype>

namespace varnik::net {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_quoted_char(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c != '"' && (c == '\t' || (c > 31 && c != 127));
}

}  // namespace

bool is_token_char(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // The bound refuses letters that a locale may add above 127; the cast keeps the isalnum call
  // defined for such bytes.
  if (std::isalnum(c) != 0 && c < 128) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

std::optional<std::string> MediaType::param(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : params) {
    if (key == wanted) return value;
  }
  return std::nullopt;
}

std::optional<MediaType> parse_media_type(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_token_char(s[i])) ++i;
  if (i == 0 || i >= s.size() || s[i] != '/') return std::nullopt;
  MediaType out;
  out.type = lower(s.substr(0, i));
  const std::size_t sub_start = ++i;
  while (i < s.size() && is_token_char(s[i])) ++i;
  if (i == sub_start) return std::nullopt;
  out.subtype = lower(s.substr(sub_start, i - sub_start));
  if (i == s.size()) return out;
  if (s[i] != ';') return std::nullopt;
  // A ';' with nothing after it passes: for "text/html;" the loop below does not run.
  ++i;

  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t name_start = i;
    while (i < s.size() && is_token_char(s[i])) ++i;
    if (i == s.size() || s[i] != '=' || i == name_start) return std::nullopt;
    std::string name = lower(s.substr(name_start, i - name_start));
    ++i;
    std::string value;
    if (i < s.size() && s[i] == '"') {
      // A backslash has no special meaning here, so the value ends at the next double quote.
      const std::size_t value_start = ++i;
      while (i < s.size() && is_quoted_char(s[i])) ++i;
      if (i == s.size() || s[i] != '"') return std::nullopt;
      value = std::string(s.substr(value_start, i - value_start));
      ++i;
      while (i < s.size() && s[i] == ' ') ++i;
      if (i < s.size()) {
        if (s[i] != ';') return std::nullopt;
        ++i;
      }
    } else {
      const std::size_t value_start = i;
      while (i < s.size() && is_token_char(s[i])) ++i;
      value = std::string(s.substr(value_start, i - value_start));
      if (i < s.size()) {
        // An empty unquoted value passes only at the end: "a/b; x=" gives x an empty value, "a/b;
        // x=;" fails.
        if (s[i] != ';' || i == value_start) return std::nullopt;
        ++i;
      }
    }
    out.params.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

}  // namespace varnik::net
