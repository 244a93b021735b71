#pragma once

// A small media-type parser: type "/" subtype, then parameters, each "; name=value" where the
// value is a token or a quoted string; spaces are allowed only right after a ';'. The parser
// accepts exactly what the response decoder and the multipart part builder accept.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnik::net {

struct MediaType {
  std::string type;                                         // lower case
  std::string subtype;                                      // lower case
  std::vector<std::pair<std::string, std::string>> params;  // names lower case, values as sent

  // The first parameter of this name (compared without regard to case).
  std::optional<std::string> param(std::string_view name) const;
};

std::optional<MediaType> parse_media_type(std::string_view text);

// RFC 7230 token characters.
bool is_token_char(char c);

}  // namespace varnik::net
