#pragma once

// Decoding a response body to text. The encoding is the WHATWG Encoding Standard's for the
// `charset` parameter of the Content-Type header, UTF-8 when there is none or it is unknown; a
// byte-order mark at the start of the body overrides that choice and is removed. Malformed
// sequences become U+FFFD; decoding never fails.

#include <optional>
#include <string>
#include <string_view>

namespace varnik::net {

struct Encoding;

// The encoding a WHATWG label names (surrounding ASCII whitespace ignored, any letter case),
// or null for a label the standard does not define.
const Encoding* encoding_for_label(std::string_view label);
// The encoding's canonical name, e.g. "UTF-8", "GBK", "windows-1252".
std::string_view encoding_name(const Encoding& encoding);
const Encoding& utf8_encoding();

// The `charset` parameter of a Content-Type value, when the value is visible ASCII (and tab),
// parses as a media type and has one.
std::optional<std::string> content_type_charset(std::string_view content_type);

// `bytes` decoded as `encoding`, after byte-order-mark sniffing, to UTF-8.
std::string decode_text(std::string_view bytes, const Encoding& encoding);

// The response text of a body with this Content-Type header (none when absent).
std::string decode_response_text(std::string_view body,
                                 std::optional<std::string_view> content_type);

// True when `text` is a media type: type "/" subtype, then optional "; name=value" parameters.
bool is_media_type(std::string_view text);

}  // namespace varnik::net
