/*
 * Turns the raw text of an HTTP request into checked values. A query string goes through
 * decode_query, which splits it before decoding, and the from_query functions then pick their
 * fields through QueryFields. For a form upload, multipart_boundary takes the boundary from the
 * Content-Type, and a MultipartReader built with it hands out one part per call of next() until it
 * gives an empty optional or an error. The reader keeps its position between calls, so parts come
 * in body order. The remaining checks each judge a single header value.
 */
#include "gateway/http_input.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "gateway/text.hpp"
#include "net/text_decode.hpp"

namespace varnik::gateway {
namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which percent_decode uses to
// recognise an escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%4B" becomes 4 * 16 + 11 = 75, the letter K, and "+" becomes a space. A "%" without two hex
// digits after it stays as it is, so "100%" survives. Escapes can produce arbitrary bytes, hence
// the final pass through utf8_lossy.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return utf8_lossy(out);
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 would be where char is signed.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The sizes are compared first, since std::equal reads as many characters of b as a has.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One field of a query record: the value under `key`, refusing a key given twice.
class QueryFields {
 public:
  explicit QueryFields(const QueryPairs& pairs) : pairs_(pairs) {}
  // The whole list is walked even after a match, as only that reveals a second one. A missing key
  // is not an error here but an empty optional; required() turns it into one.
  Result<std::optional<std::string>> get(std::string_view key) const {
    std::optional<std::string> found;
    for (const auto& [name, value] : pairs_) {
      if (name != key) continue;
      if (found) return fail("duplicate field `" + std::string(key) + "`");
      found = value;
    }
    return found;
  }
  Result<std::string> required(std::string_view key) const {
    auto value = get(key);
    if (!value) return value.take_error();
    if (!*value) return fail("missing field `" + std::string(key) + "`");
    return std::move(**value);
  }

 private:
  // Held by reference, so the pairs must outlive this object.
  const QueryPairs& pairs_;
};

// Parameters of a header value after the first ";": name=value or name="quoted".
std::optional<std::string> header_parameter(std::string_view value, std::string_view wanted) {
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    ++pos;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    const std::size_t eq = value.find('=', pos);
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string name = lower(trim_ascii(value.substr(pos, eq - pos)));
    std::size_t cursor = eq + 1;
    std::string parsed;
    if (cursor < value.size() && value[cursor] == '"') {
      ++cursor;
      bool closed = false;
      while (cursor < value.size()) {
        const char c = value[cursor++];
        // A backslash stands for the character after it, so \" adds a quote to the value without
        // ending it.
        if (c == '\\' && cursor < value.size()) {
          parsed.push_back(value[cursor++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          parsed.push_back(c);
        }
      }
      // A quoted value that never closes voids the lookup instead of giving a cut-off value.
      if (!closed) return std::nullopt;
      pos = value.find(';', cursor);
    } else {
      const std::size_t end = value.find(';', cursor);
      // Without a further ";" `end` is npos, and substr then takes everything up to the end of the
      // value.
      parsed = std::string(trim_ascii(value.substr(cursor, end - cursor)));
      pos = end;
    }
    if (name == wanted) return parsed;
  }
  return std::nullopt;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Find the longest valid prefix code point by trying lengths 1..4.
    bool matched = false;
    // Lengths are tried from the shortest up, so each match is one code point. Where none fits,
    // one byte is replaced by U+FFFD and the scan moves on by one: 41 FF 42 becomes A, U+FFFD, B.
    for (std::size_t n = 1; n <= 4 && pos + n <= bytes.size(); ++n) {
      if (is_valid_utf8(bytes.substr(pos, n))) {
        out.append(bytes.substr(pos, n));
        pos += n;
        matched = true;
        break;
      }
    }
    if (!matched) {
      out.append("\xEF\xBF\xBD");
      ++pos;
    }
  }
  return out;
}

// Splitting comes before decoding, so an escaped "%26" or "%3D" stays inside its name or value.
// "a=1&&b" gives (a, 1) and (b, empty); only the first "=" of a piece separates.
QueryPairs decode_query(std::string_view query) {
  QueryPairs pairs;
  std::size_t pos = 0;
  // At the last piece amp is query.size(), so pos becomes size + 1 and the loop ends.
  while (pos <= query.size()) {
    const std::size_t amp = std::min(query.find('&', pos), query.size());
    const std::string_view piece = query.substr(pos, amp - pos);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(percent_decode(piece), std::string());
      } else {
        pairs.emplace_back(percent_decode(piece.substr(0, eq)),
                           percent_decode(piece.substr(eq + 1)));
      }
    }
    pos = amp + 1;
  }
  return pairs;
}

Result<TargetQuery> TargetQuery::from_query(const QueryPairs& pairs) {
  auto target = QueryFields(pairs).required("targetId");
  if (!target) return target.take_error();
  return TargetQuery{std::move(*target)};
}

// A missing limit stays nullopt, while a malformed one fails the query. The range is not checked
// here; read_group_messages clamps the limit it is given.
Result<GroupMessagesQuery> GroupMessagesQuery::from_query(const QueryPairs& pairs) {
  const QueryFields fields(pairs);
  auto target = fields.required("targetId");
  if (!target) return target.take_error();
  auto limit_text = fields.get("limit");
  if (!limit_text) return limit_text.take_error();
  GroupMessagesQuery out{std::move(*target), std::nullopt};
  if (*limit_text) {
    const std::string& text = **limit_text;
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars does not accept a leading plus sign, so it is skipped by hand: "+20" gives
    // 20.
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    if (text.empty()) return fail("limit: cannot parse integer from empty string");
    if (error == std::errc::result_out_of_range) return fail("limit: number too large to fit");
    // Comparing ptr with end catches trailing characters: for "20x" from_chars reports success
    // with 20 and stops at the x.
    if (error != std::errc() || ptr != end || begin == end) {
      return fail("limit: invalid digit found in string");
    }
    out.limit = value;
  }
  return out;
}

Result<ImageProxyQuery> ImageProxyQuery::from_query(const QueryPairs& pairs) {
  auto url = QueryFields(pairs).required("url");
  if (!url) return url.take_error();
  return ImageProxyQuery{std::move(*url)};
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  const std::size_t semi = content_type.find(';');
  const std::string type = lower(trim_ascii(content_type.substr(0, semi)));
  if (type != "multipart/form-data") return std::nullopt;
  auto boundary = header_parameter(content_type, "boundary");
  // The multipart standard allows a boundary at most 70 characters.
  if (!boundary || boundary->empty() || boundary->size() > 70) return std::nullopt;
  return boundary;
}

bool is_json_content_type(std::string_view content_type) {
  const std::size_t semi = content_type.find(';');
  const std::string type = lower(trim_ascii(content_type.substr(0, semi)));
  if (type == "application/json") return true;
  // "application/" and "+json" take 12 + 5 = 17 characters, so a longer type has a name between
  // them: "application/vnd.api+json" passes, "application/+json" does not.
  return type.rfind("application/", 0) == 0 && type.size() > 17 &&
         type.compare(type.size() - 5, 5, "+json") == 0;
}

std::string MultipartPart::text() const {
  return net::decode_response_text(data, content_type);
}

MultipartReader::MultipartReader(std::string_view body, std::string boundary)
    : body_(body), delimiter_("--" + std::move(boundary)) {}

// With the boundary X, the first call on a body of `--X`, a disposition line, a blank line, `hi`
// and `--X--` returns a part whose data is "hi". It leaves pos_ just behind the second `--X`,
// where the next call finds "--" and reports the end.
Result<std::optional<MultipartPart>> MultipartReader::next() {
  const auto broken = [] { return fail("Error parsing `multipart/form-data` request"); };
  if (finished_) return std::optional<MultipartPart>();
  if (!started_) {
    // The first delimiter may follow a preamble; it starts the body or a line.
    std::size_t at = body_.rfind(delimiter_, 0) == 0 ? 0 : std::string_view::npos;
    if (at == std::string_view::npos) {
      const std::size_t found = body_.find("\r\n" + delimiter_);
      if (found == std::string_view::npos) return broken();
      // Skips the CRLF found with the delimiter, so that `at` points to its first dash in both
      // cases.
      at = found + 2;
    }
    pos_ = at + delimiter_.size();
    started_ = true;
  }
  // After a delimiter: "--" ends the body; otherwise optional blanks and CRLF.
  if (body_.substr(pos_, 2) == "--") {
    finished_ = true;
    return std::optional<MultipartPart>();
  }
  while (pos_ < body_.size() && (body_[pos_] == ' ' || body_[pos_] == '\t')) ++pos_;
  if (body_.substr(pos_, 2) != "\r\n") return broken();
  pos_ += 2;

  MultipartPart part;
  bool has_disposition = false;
  for (;;) {
    const std::size_t eol = body_.find("\r\n", pos_);
    if (eol == std::string_view::npos) return broken();
    const std::string_view line = body_.substr(pos_, eol - pos_);
    pos_ = eol + 2;
    // The blank line ends the headers, and pos_ already stands on the first byte of the data.
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return broken();
    const std::string name = lower(trim_ascii(line.substr(0, colon)));
    const std::string_view value = trim_ascii(line.substr(colon + 1));
    if (name == "content-disposition") {
      const std::string kind = lower(trim_ascii(value.substr(0, value.find(';'))));
      if (kind != "form-data") return broken();
      auto field = header_parameter(value, "name");
      if (!field) return broken();
      part.name = std::move(*field);
      part.file_name = header_parameter(value, "filename");
      has_disposition = true;
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  // A part without Content-Disposition has no field name, so it fails the read; Content-Type may
  // be missing.
  if (!has_disposition) return broken();
  // The CRLF before a delimiter belongs to the delimiter, so it is searched for together with it
  // and kept out of the data.
  const std::string closing = "\r\n" + delimiter_;
  const std::size_t end = body_.find(closing, pos_);
  if (end == std::string_view::npos) return broken();
  part.data = std::string(body_.substr(pos_, end - pos_));
  pos_ = end + closing.size();
  return std::optional<MultipartPart>(std::move(part));
}

// The value may hold only tabs and printable ASCII, and the scheme must be spelled exactly "Bearer
// " with its space, 7 characters in all. What follows is trimmed before it is compared with the
// token.
bool check_bearer_value(const std::optional<std::string>& authorization, std::string_view token) {
  if (!authorization) return false;
  const std::string& value = *authorization;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (!(b == '\t' || (b >= 32 && b <= 126))) return false;
  }
  if (value.size() < 7 || value.compare(0, 7, "Bearer ") != 0) return false;
  const std::string_view presented = trim_white_space(std::string_view(value).substr(7));
  return constant_time_equal(presented, token);
}

// Accepts localhost, names below it such as "app.localhost", 127.x.x.x and the bracketed IPv6
// loopback, each with or without a port. An IPv6 address needs its brackets: a bare "::1" is cut
// at the first colon, leaves an empty name and is refused.
bool is_loopback_host(std::string_view host) {
  // Asked of every request: read in place, without copies.
  host = trim_ascii(host);
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view name = host.substr(1, close - 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    return equals_ignoring_case(name, "::1") || equals_ignoring_case(name, "0:0:0:0:0:0:0:1");
  }
  std::string_view name = host.substr(0, host.find(':'));
  // One trailing dot marks a fully qualified name, so "localhost." counts as "localhost".
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  constexpr std::string_view kLocalhost = "localhost";
  constexpr std::string_view kLocalhostSuffix = ".localhost";
  if (equals_ignoring_case(name, kLocalhost) ||
      (name.size() > kLocalhostSuffix.size() &&
       equals_ignoring_case(name.substr(name.size() - kLocalhostSuffix.size()),
                            kLocalhostSuffix))) {
    return true;
  }
  // 127.0.0.0/8 in dotted decimal.
  if (name.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t pos = 0;
  while (pos <= name.size()) {
    const std::size_t dot = std::min(name.find('.', pos), name.size());
    const std::string_view piece = name.substr(pos, dot - pos);
    // At most three digits keep the value at 999 or below, so the sum cannot overflow before the
    // 255 check.
    if (piece.empty() || piece.size() > 3) return false;
    int value = 0;
    for (const char c : piece) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    pos = dot + 1;
  }
  // Short forms fail here: "127.1" has only two parts.
  return parts == 4;
}

// Apart from surrounding blanks the match is exact, including case.
bool is_own_origin(std::string_view origin) {
  return trim_ascii(origin) == "varnik://app";
}

}  // namespace varnik::gateway
