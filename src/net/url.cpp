/*
 * Turns URL text into a normalised Url and reduces URLs to origins that can be compared. parse_url
 * cleans the input with prepare, lets curl's URL parser split it, then reads the parts back and
 * joins them into the text, so that equal spellings of scheme, host and port come out alike. The
 * other functions build on it and narrow the result to http and https or to the origin.
 */
#include "net/url.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "net/curl_library.hpp"

namespace varnik::net {
namespace {

struct UrlHandle {
  const CurlLibrary* curl = nullptr;
  void operator()(CURLU* u) const { curl->url_cleanup(u); }
};
struct CurlString {
  const CurlLibrary* curl = nullptr;
  void operator()(char* s) const { curl->free(s); }
};

// An absent part and a failed read both give none, so callers decide which parts are required. The
// string is curl's and goes back through curl's own free once it is copied.
std::optional<std::string> part(const CurlLibrary& curl, CURLU* url, CURLUPart which,
                                unsigned flags = 0) {
  char* raw = nullptr;
  if (curl.url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlString> owned(raw, CurlString{&curl});
  return std::string(raw);
}

// Without the cast, a byte from 0x80 up would be negative where char is signed, and would be
// trimmed as a control.
bool is_c0_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// The percent sign is not listed, so escapes already in the input stay as they are.
bool needs_escape(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
         c == '}';
}

// What a browser's URL parser does before parsing: trim C0 controls and spaces at both ends,
// drop every tab and line break, read backslashes before the query as slashes, and
// percent-encode what may not stand in a request line.
std::string prepare(std::string_view input) {
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  }
  const std::size_t scheme_end = text.find("://");
  if (scheme_end == std::string::npos) return text;
  const std::size_t authority_start = scheme_end + 3;
  // The authority ends at the first of these and is copied unescaped. From there on, "\a b?c=\d"
  // becomes "/a%20b?c=\d": the backslash turns into a slash before the query and stays one inside
  // it.
  std::size_t rest = text.find_first_of("/?#\\", authority_start);
  if (rest == std::string::npos) return text;

  std::string out = text.substr(0, rest);
  bool in_path = true;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = rest; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '?' || c == '#') in_path = false;
    if (in_path && c == '\\') {
      out.push_back('/');
    } else if (needs_escape(c)) {
      // Each byte is escaped by itself, high half first: 0xC3 gives "%C3", so a two-byte UTF-8
      // character becomes two escapes.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string lower_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
  });
  return text;
}

}  // namespace

Result<Url> parse_url(std::string_view input) {
  const Error builder_error = fail("builder error");
  Result<const CurlLibrary*> library = curl_library();
  if (!library) return fail(library.error());
  const CurlLibrary& curl = **library;
  std::unique_ptr<CURLU, UrlHandle> handle(curl.url(), UrlHandle{&curl});
  if (!handle) return builder_error;
  const std::string prepared = prepare(input);
  if (curl.url_set(handle.get(), CURLUPART_URL, prepared.c_str(), 0) != CURLUE_OK) {
    return builder_error;
  }
  Url url;
  const auto scheme = part(curl, handle.get(), CURLUPART_SCHEME);
  if (!scheme) return builder_error;
  url.scheme = lower_ascii(*scheme);
  const auto host = part(curl, handle.get(), CURLUPART_HOST);
  if (!host || host->empty()) return builder_error;
  url.host = lower_ascii(*host);
  const auto port = part(curl, handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return builder_error;
  url.port = static_cast<std::uint16_t>(std::stoul(*port));
  // Only a written port that is not the scheme's default stays in the text.
  const auto written_port = part(curl, handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);

  std::string text = url.scheme + "://";
  const auto user = part(curl, handle.get(), CURLUPART_USER);
  const auto password = part(curl, handle.get(), CURLUPART_PASSWORD);
  // User and password stay in the text, but the origin leaves them out.
  if (user || password) {
    text += user.value_or("");
    if (password) text += ":" + *password;
    text += "@";
  }
  text += url.host;
  if (written_port) text += ":" + *written_port;
  const auto path = part(curl, handle.get(), CURLUPART_PATH);
  text += path && !path->empty() ? *path : "/";
  if (const auto query = part(curl, handle.get(), CURLUPART_QUERY)) text += "?" + *query;
  if (const auto fragment = part(curl, handle.get(), CURLUPART_FRAGMENT)) text += "#" + *fragment;
  url.text = std::move(text);
  return url;
}

Result<Url> parse_http_url(std::string_view text) {
  Result<Url> url = parse_url(text);
  if (url && !url->is_http()) return fail("builder error");
  return url;
}

std::optional<Origin> origin_of(std::string_view text) {
  Result<Url> url = parse_http_url(text);
  if (!url) return std::nullopt;
  return url->origin();
}

// The fallback has an empty host, which parse_url refuses, so it equals the origin of no parsed
// URL.
Origin token_origin_of(std::string_view api_base) {
  return origin_of(api_base).value_or(Origin{});
}

}  // namespace varnik::net
