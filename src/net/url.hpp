#pragma once

// URLs of the HTTP client: absolute URLs parsed and normalised (scheme and
// host in lower case, default port dropped, empty path as "/", dot segments resolved, tab and
// line breaks removed, spaces, controls and non-ASCII bytes percent-encoded), and their origins
// (scheme, host, port with the scheme's default filled in) compared part by part.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace varnik::net {

struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; IPv6 in brackets
  std::uint16_t port = 0;

  bool operator==(const Origin&) const = default;
};

struct Url {
  std::string text;  // the normalised URL
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;  // effective: the default port of the scheme when none is written

  bool is_http() const { return scheme == "http" || scheme == "https"; }
  Origin origin() const { return Origin{scheme, host, port}; }
};

// Parses an absolute URL with a host; the error is "builder error" for anything else.
Result<Url> parse_url(std::string_view text);
// The same, for http and https URLs only.
Result<Url> parse_http_url(std::string_view text);

// The origin of an absolute http or https URL, none for anything else.
std::optional<Origin> origin_of(std::string_view url);

// The one origin the login token may go to, for the configured API base: the base's origin;
// for a base that does not parse, an origin no URL has, so that the token goes nowhere.
Origin token_origin_of(std::string_view api_base);

}  // namespace varnik::net
