#include "platform/page_call_scan.hpp"

#include <charconv>
#include <cstddef>

namespace varnik::platform {
namespace {

// The page's ids are counted from 1; more digits than an int64 has are no id.
constexpr std::size_t kMaxIdDigits = 20;

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool done() const { return at_ >= text_.size(); }
  char next() { return text_[at_++]; }

  void skip_space() {
    while (!done() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool take(char c) {
    if (done() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // The raw text of a string whose opening quote was taken, up to its closing quote (taken
  // too); none when the text ends first. Escapes are stepped over, never decoded.
  std::optional<std::string_view> string_body() {
    const std::size_t start = at_;
    while (!done()) {
      const char c = next();
      if (c == '"') return text_.substr(start, at_ - 1 - start);
      if (c == '\\' && !done()) ++at_;
    }
    return std::nullopt;
  }

  // A JSON integer (no fraction, no exponent) within int64; none otherwise. Takes what it
  // read either way.
  std::optional<std::int64_t> integer() {
    const std::size_t start = at_;
    (void)take('-');
    while (!done() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::string_view digits = text_.substr(start, at_ - start);
    if (digits.empty() || digits == "-" || digits.size() > kMaxIdDigits) return std::nullopt;
    if (!done() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
      return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<ScannedCall> scan_page_call(std::string_view text) {
  Scanner scan(text);
  scan.skip_space();
  if (!scan.take('{')) return std::nullopt;
  std::optional<std::int64_t> id;
  std::string page;
  std::size_t depth = 1;
  while (depth > 0 && !scan.done()) {
    const char c = scan.next();
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == '"') {
      const std::optional<std::string_view> name = scan.string_body();
      if (!name) break;
      if (depth != 1) continue;
      scan.skip_space();
      if (!scan.take(':')) continue;  // a value, not a member's name
      scan.skip_space();
      if (*name == "id") {
        id = scan.integer();
      } else if (*name == "page") {
        page.clear();
        if (!scan.take('"')) continue;
        const std::optional<std::string_view> token = scan.string_body();
        if (!token) break;
        if (token->find('\\') == std::string_view::npos) page = std::string(*token);
      }
    }
  }
  if (!id) return std::nullopt;
  return ScannedCall{*id, std::move(page)};
}

}  // namespace varnik::platform
