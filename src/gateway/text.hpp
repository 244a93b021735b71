#pragma once

// Small text helpers of the gateway: Unicode White_Space trimming, the constant-time token
// comparison, Base64.

#include <string>
#include <string_view>

namespace varnik::gateway {

// `text` without the Unicode White_Space characters (U+3000 included) at both ends.
std::string_view trim_white_space(std::string_view text);
bool is_blank(std::string_view text);

// Equal length and bytes, compared without an early exit on the first difference.
bool constant_time_equal(std::string_view a, std::string_view b);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

// Whether `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace varnik::gateway
